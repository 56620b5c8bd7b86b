#!/usr/bin/python3
"""Accuracy of the engine on a folder of fingerprint images, as `dactyra evaluate DIR`.

    evaluate.py DIR [--dpi N] [--speed low|high] [--profile NAME] [--out PICTURE.png]

The images of DIR are named FFF_I.ext (finger FFF, impression I; every format the module
reads, dactyra.IMAGE_EXTENSIONS, and .tiff).
Every image is extracted, every pair matched once; the genuine pairs (one finger) and the
impostor pairs (two fingers) give the equal error rate and the false non-match rates at
false match rates of 1 % and 0.1 %, printed as `dactyra evaluate` prints them. The picture
shows the ROC curve and the histograms of both kinds of score.
"""

import argparse
import bisect
import concurrent.futures
import os
import sys

import dactyra

# The files `dactyra evaluate DIR` takes, so that both evaluate the same images.
IMAGE_EXTENSIONS = set(dactyra.IMAGE_EXTENSIONS) | {".tiff"}

def finger_of(name):
    """The finger of an image named FFF_I: FFF, or None."""
    cut = name.rfind("_")
    if cut <= 0 or cut + 1 == len(name):
        return None
    return name[:cut]


def samples_of_folder(folder):
    """(path, name, finger) of every image of the folder, in order of path."""
    samples = []
    for entry in os.scandir(folder):
        stem, extension = os.path.splitext(entry.name)
        if not entry.is_file() or extension.lower() not in IMAGE_EXTENSIONS:
            continue
        finger = finger_of(stem)
        if finger is None:
            sys.exit(f'evaluate.py: can not tell the finger of "{entry.path}" (names FFF_I.ext)')
        samples.append((entry.path, stem, finger))
    return sorted(samples)


class ScoreStatistics:
    """Error rates from genuine and impostor scores; a pair is accepted at a threshold its
    score reaches. The equal error rate is the FVC one: the midpoint of the two rates at the
    better of the two thresholds that bracket their crossing."""

    def __init__(self, genuine, impostor):
        self.genuine = sorted(genuine)
        self.impostor = sorted(impostor)
        self.thresholds = sorted(set(genuine) | set(impostor))
        # One threshold above every score, where nothing is accepted.
        self.thresholds.append(self.thresholds[-1] + 1 if self.thresholds else 0)

    def false_match_rate(self, threshold):
        if not self.impostor:
            return 0.0
        accepted = len(self.impostor) - bisect.bisect_left(self.impostor, threshold)
        return accepted / len(self.impostor)

    def false_non_match_rate(self, threshold):
        if not self.genuine:
            return 0.0
        return bisect.bisect_left(self.genuine, threshold) / len(self.genuine)

    def equal_error_rate(self):
        low, high = self.thresholds[0], self.thresholds[-1]
        for t in self.thresholds:
            if self.false_non_match_rate(t) <= self.false_match_rate(t):
                low = t
        for t in reversed(self.thresholds):
            if self.false_non_match_rate(t) >= self.false_match_rate(t):
                high = t
        at_low = self.false_match_rate(low) + self.false_non_match_rate(low)
        at_high = self.false_match_rate(high) + self.false_non_match_rate(high)
        return at_low / 2 if at_low <= at_high else at_high / 2

    def false_non_match_rate_at(self, fmr_limit):
        for t in self.thresholds:
            if self.false_match_rate(t) <= fmr_limit:
                return self.false_non_match_rate(t)
        return 1.0


def percent(fraction):
    return f"{100.0 * fraction:.2f} %"


def extract_all(samples, dpi, workers):
    """The templates of the samples that extract (None for the others, with the reason on
    standard error), on several threads: extraction releases the GIL."""

    def extract(sample):
        try:
            return dactyra.extract(sample[0], dpi=dpi)
        except (OSError, ValueError, dactyra.EngineError) as error:
            print(error, file=sys.stderr)
            return None

    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return list(pool.map(extract, samples))


def match_all(usable, options, workers):
    """Genuine and impostor similarities of every pair (i < j), at threshold 0 so that no
    stage cuts a score short."""

    def row(i):
        probe = usable[i][1]
        return [
            (usable[i][0][2] == usable[j][0][2],
             dactyra.verify(probe, usable[j][1], threshold=0, **options).similarity)
            for j in range(i + 1, len(usable))
        ]

    genuine, impostor = [], []
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for scores in pool.map(row, range(len(usable))):
            for same, similarity in scores:
                (genuine if same else impostor).append(similarity)
    return genuine, impostor


def draw(statistics, picture):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fmr = [statistics.false_match_rate(t) for t in statistics.thresholds]
    fnmr = [statistics.false_non_match_rate(t) for t in statistics.thresholds]
    figure, (roc, histogram) = plt.subplots(1, 2, figsize=(11, 4.5))
    roc.plot([100 * r for r in fmr], [100 * r for r in fnmr])
    roc.set_xscale("symlog", linthresh=0.01)
    roc.set_xlabel("false match rate (%)")
    roc.set_ylabel("false non-match rate (%)")
    eer = 100 * statistics.equal_error_rate()
    roc.set_title(f"ROC, EER {eer:.2f} %")
    roc.grid(True, which="both", alpha=0.3)
    top = max(statistics.thresholds)
    bins = range(0, top + 2, max(1, (top + 1) // 60))
    histogram.hist(statistics.impostor, bins=bins, alpha=0.6, label="impostor", density=True)
    histogram.hist(statistics.genuine, bins=bins, alpha=0.6, label="genuine", density=True)
    histogram.set_xlabel("similarity")
    histogram.set_ylabel("share of pairs")
    histogram.set_title("Scores")
    histogram.legend()
    figure.tight_layout()
    figure.savefig(picture, dpi=100)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", metavar="DIR")
    parser.add_argument("--dpi", type=int, default=500, help="resolution of the images")
    parser.add_argument("--speed", choices=dactyra.SPEEDS, default="high")
    parser.add_argument("--profile", choices=dactyra.PROFILES, default="standard")
    parser.add_argument("--out", default="evaluate.png", help="the picture (PNG)")
    parser.add_argument("--threads", type=int, default=os.cpu_count() or 1)
    arguments = parser.parse_args()
    if not os.path.isdir(arguments.folder):
        sys.exit(f'evaluate.py: no such folder "{arguments.folder}"')

    samples = samples_of_folder(arguments.folder)
    templates = extract_all(samples, arguments.dpi, arguments.threads)
    usable = [(s, t) for s, t in zip(samples, templates) if t is not None]
    options = {"speed": arguments.speed, "profile": arguments.profile}
    genuine, impostor = match_all(usable, options, arguments.threads)

    statistics = ScoreStatistics(genuine, impostor)
    print(f"Images: {len(samples)} (rejected {len(samples) - len(usable)})")
    print(f"Genuine pairs: {len(genuine)}")
    print(f"Impostor pairs: {len(impostor)}")
    if not genuine or not impostor:
        sys.exit("evaluate.py: nothing to measure: "
                 + ("no genuine pairs" if not genuine else "no impostor pairs"))
    print(f"EER: {percent(statistics.equal_error_rate())}")
    print(f"FNMR at FMR 1 %: {percent(statistics.false_non_match_rate_at(0.01))}")
    print(f"FNMR at FMR 0.1 %: {percent(statistics.false_non_match_rate_at(0.001))}")
    draw(statistics, arguments.out)
    print(f"Picture: {arguments.out}")


if __name__ == "__main__":
    main()
