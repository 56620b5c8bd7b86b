#!/usr/bin/python3
"""Makes the image fixtures of the imaging tests with standard tools (ImageMagick, libtiff's
tiffcp, Pillow, netpbm) and their expected gray pixels as PGM files.

The expected pixels come from ImageMagick's own decoding of each fixture (its 16-bit RGB
output), turned to gray by the program's rules: colour is (R + G + B) / 3 of the 8-bit
channels, 16-bit samples keep their high byte, 16-bit colour maps and RGB are summed and
divided by 768, 4-bit TIFF gray is nibble x 15, and 16-bit BMP channels are widened by a
plain shift. Top-down and RLE4 bitmaps, which no tool here writes, are built from tool output.

Needs: imagemagick (with its JPEG and JPEG 2000 delegates), libtiff-tools, python3-pil, netpbm.
The tests do not.
Run from this directory: /usr/bin/python3 make_fixtures.py
"""
import os
import struct
import subprocess
import sys

from PIL import Image

IM = "/usr/bin/convert"
W, H = 37, 23
TMP = "/tmp/dactyra_fixtures"


def run(*args):
    subprocess.run(args, check=True)


def source_images():
    os.makedirs(TMP, exist_ok=True)
    rgb = Image.new("RGB", (W, H))
    for y in range(H):
        for x in range(W):
            r = (x * 7 + y * 3) % 256
            g = (x * x + 5 * y) % 256
            b = (255 - 9 * y + 2 * x) % 256
            if (x // 5 + y // 4) % 3 == 0:  # ridges, so that runs and patterns both occur
                r, g, b = r // 4, g // 4, b // 4
            rgb.putpixel((x, y), (r, g, b))
    rgb.save(f"{TMP}/src_rgb.png")
    rgb.convert("L").save(f"{TMP}/src_gray.png")
    # Noise, large enough for LZW codes of every width and several Clear codes.
    noise = Image.new("L", (211, 157))
    seed = 12345
    for y in range(157):
        for x in range(211):
            seed = (seed * 1103515245 + 12345) % 2**31
            noise.putpixel((x, y), (seed >> 16) % 256 if (x + y) % 7 else 0)
    noise.save(f"{TMP}/noise.png")
    # 16-bit samples given as raw data, so that every bit is chosen here.
    with open(f"{TMP}/src16_gray.raw", "wb") as f:
        for y in range(H):
            for x in range(W):
                f.write(struct.pack(">H", (x * 1789 + y * 2671 + x * y * 13) % 65536))
    with open(f"{TMP}/src16_rgb.raw", "wb") as f:
        for y in range(H):
            for x in range(W):
                for c in range(3):
                    f.write(struct.pack(">H", (x * 1531 * (c + 1) + y * 977 + c * 4099) % 65536))


def size_of(path):
    out = subprocess.run(["/usr/bin/identify", "-format", "%w %h", path + "[0]"],
                         check=True, capture_output=True, text=True).stdout
    return tuple(int(v) for v in out.split())


def decode_rgb16(path):
    """ImageMagick's decoding of the file as 16-bit RGB triples, row by row."""
    # Raw output follows the byte order of the file read unless told otherwise.
    out = subprocess.run([IM, path + "[0]", "-alpha", "off", "-depth", "16", "-endian", "MSB", "rgb:-"],
                         check=True, capture_output=True).stdout
    width, height = size_of(path)
    assert len(out) == width * height * 6, (path, len(out))
    values = struct.unpack(">%dH" % (len(out) // 2), out)
    return [values[i:i + 3] for i in range(0, len(values), 3)]


RULES = {
    "avg8": lambda p: sum(c // 257 for c in p) // 3,
    "msb_avg": lambda p: sum(c >> 8 for c in p) // 3,
    "avg768": lambda p: sum(p) // 768,
    "msb": lambda p: p[0] >> 8,
    "x15": lambda p: (p[0] // 4369) * 15,
    "rgb555": lambda p: sum((round(c * 31 / 65535) << 3) for c in p) // 3,
    "rgb565": lambda p: ((round(p[0] * 31 / 65535) << 3) + (round(p[1] * 63 / 65535) << 2)
                         + (round(p[2] * 31 / 65535) << 3)) // 3,
}


def write_expected(fixture, rule):
    gray = bytes(RULES[rule](p) for p in decode_rgb16(fixture))
    with open(os.path.splitext(fixture)[0] + ".pgm", "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % size_of(fixture) + gray)


def topdown_bmp(src, out):
    """Rewrites a bottom-up bitmap with its rows in top-down order and a negative height."""
    data = bytearray(open(src, "rb").read())
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    stride = (width * bits + 31) // 32 * 4
    rows = [data[offset + i * stride:offset + (i + 1) * stride] for i in range(height)]
    data[offset:offset + stride * height] = b"".join(reversed(rows))
    struct.pack_into("<i", data, 22, -height)
    open(out, "wb").write(data)


def rle4_bmp(src, out):
    """Re-encodes a 4-bit bitmap with RLE4: runs of equal pixels and absolute runs."""
    data = open(src, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    assert struct.unpack_from("<H", data, 28)[0] == 4
    stride = (width * 4 + 31) // 32 * 4
    body = bytearray()
    for i in range(height):
        row = data[offset + i * stride:offset + (i + 1) * stride]
        px = [(row[x // 2] >> 4) if x % 2 == 0 else (row[x // 2] & 15) for x in range(width)]
        x = 0
        while x < width:
            run_len = 1
            while x + run_len < width and px[x + run_len] == px[x] and run_len < 255:
                run_len += 1
            if run_len >= 3 or width - x < 3:
                body += bytes([run_len, px[x] << 4 | px[x]])
                x += run_len
            else:
                n = min(width - x, 9)
                nib = px[x:x + n] + [0]
                lit = bytes(nib[k] << 4 | nib[k + 1] for k in range(0, n, 2))
                body += bytes([0, n]) + lit + (b"\0" if len(lit) % 2 else b"")
                x += n
        body += b"\0\0"
    body += b"\0\1"
    header = bytearray(data[:offset])
    struct.pack_into("<I", header, 2, offset + len(body))
    struct.pack_into("<I", header, 30, 2)  # BI_RLE4
    struct.pack_into("<I", header, 34, len(body))
    open(out, "wb").write(bytes(header) + bytes(body))


def main():
    source_images()
    fixtures = []

    def add(name, rule):
        fixtures.append((name, rule))

    # Bitmaps.
    run(IM, f"{TMP}/src_rgb.png", "-colorspace", "gray", "-threshold", "50%", "-type", "bilevel",
        "BMP3:bmp_1bit.bmp")
    add("bmp_1bit.bmp", "avg8")
    run(IM, f"{TMP}/src_rgb.png", "+dither", "-colors", "2", "-type", "palette", "BMP3:bmp_1bit_colour.bmp")
    add("bmp_1bit_colour.bmp", "avg8")
    run(IM, f"{TMP}/src_rgb.png", "+dither", "-colors", "12", "-type", "palette", "BMP3:bmp_4bit.bmp")
    add("bmp_4bit.bmp", "avg8")
    run(IM, f"{TMP}/src_rgb.png", "+dither", "-colors", "200", "-type", "palette", "-compress", "none",
        "BMP3:bmp_8bit.bmp")
    add("bmp_8bit.bmp", "avg8")
    Image.open(f"{TMP}/src_gray.png").save("bmp_8bit_gray.bmp")
    add("bmp_8bit_gray.bmp", "avg8")
    run(IM, f"{TMP}/src_rgb.png", "+dither", "-colors", "200", "-type", "palette", "-compress", "RLE",
        "BMP3:bmp_rle8.bmp")
    add("bmp_rle8.bmp", "avg8")
    rle4_bmp("bmp_4bit.bmp", "bmp_rle4.bmp")
    add("bmp_rle4.bmp", "avg8")
    run(IM, f"{TMP}/src_rgb.png", "-define", "bmp:subtype=RGB555", "BMP:bmp_16bit_555.bmp")
    add("bmp_16bit_555.bmp", "rgb555")
    run(IM, f"{TMP}/src_rgb.png", "-define", "bmp:subtype=RGB565", "BMP:bmp_16bit_565.bmp")
    add("bmp_16bit_565.bmp", "rgb565")
    run(IM, f"{TMP}/src_rgb.png", "-type", "truecolor", "BMP3:bmp_24bit.bmp")
    add("bmp_24bit.bmp", "avg8")
    run(IM, f"{TMP}/src_rgb.png", "-type", "truecolor", "BMP2:bmp_24bit_core.bmp")
    add("bmp_24bit_core.bmp", "avg8")
    run(IM, f"{TMP}/src_rgb.png", "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel",
        "-type", "truecoloralpha", "BMP:bmp_32bit_bitfields.bmp")
    add("bmp_32bit_bitfields.bmp", "avg8")
    Image.open(f"{TMP}/src_rgb.png").convert("RGBA").save("bmp_32bit.bmp")
    add("bmp_32bit.bmp", "avg8")
    topdown_bmp("bmp_24bit.bmp", "bmp_topdown_24bit.bmp")
    add("bmp_topdown_24bit.bmp", "avg8")
    topdown_bmp("bmp_8bit.bmp", "bmp_topdown_8bit.bmp")
    add("bmp_topdown_8bit.bmp", "avg8")

    # TIFF.
    gray = ["-colorspace", "gray", "-alpha", "off"]

    def tif(name, *options):
        run(IM, f"{TMP}/src_rgb.png", *options, f"TIFF:{name}")

    tif("tif_bilevel_miniswhite.tif", *gray, "-threshold", "50%", "-type", "bilevel", "-depth", "1",
        "-compress", "none", "-define", "quantum:polarity=min-is-white")
    add("tif_bilevel_miniswhite.tif", "avg8")
    Image.open(f"{TMP}/src_gray.png").point(lambda v: 255 if v > 100 else 0).convert("1").save(
        "tif_bilevel_minisblack.tif")
    add("tif_bilevel_minisblack.tif", "avg8")
    run("tiffcp", "-f", "lsb2msb", "-c", "packbits", "tif_bilevel_minisblack.tif", "tif_bilevel_fillorder2.tif")
    add("tif_bilevel_fillorder2.tif", "avg8")
    tif("tif_gray4.tif", *gray, "-depth", "4", "-compress", "none")
    add("tif_gray4.tif", "x15")
    tif("tif_gray8.tif", *gray, "-depth", "8", "-compress", "none", "-endian", "LSB")
    add("tif_gray8.tif", "avg8")
    tif("tif_gray8_msb.tif", *gray, "-depth", "8", "-compress", "none", "-define", "tiff:endian=msb")
    add("tif_gray8_msb.tif", "avg8")
    tif("tif_gray8_miniswhite.tif", *gray, "-depth", "8", "-define", "quantum:polarity=min-is-white",
        "-compress", "LZW")
    add("tif_gray8_miniswhite.tif", "avg8")
    tif("tif_gray8_lzw.tif", *gray, "-depth", "8", "-compress", "LZW", "-define", "tiff:rows-per-strip=5")
    add("tif_gray8_lzw.tif", "avg8")
    tif("tif_gray8_lzw_pred_msb.tif", *gray, "-depth", "8", "-compress", "LZW", "-define", "tiff:predictor=2",
        "-define", "tiff:endian=msb")
    add("tif_gray8_lzw_pred_msb.tif", "avg8")
    run(IM, f"{TMP}/noise.png", "-compress", "LZW", "-define", "tiff:predictor=1", "TIFF:tif_gray8_lzw_noise.tif")
    add("tif_gray8_lzw_noise.tif", "avg8")
    tif("tif_gray8_packbits.tif", *gray, "-depth", "8", "-compress", "RLE", "-define", "tiff:rows-per-strip=4")
    add("tif_gray8_packbits.tif", "avg8")
    run("tiffcp", "-t", "-w", "16", "-l", "16", "-c", "lzw", "tif_gray8.tif", "tif_gray8_tiles_lzw.tif")
    add("tif_gray8_tiles_lzw.tif", "avg8")
    run("tiffcp", "-B", "-t", "-w", "16", "-l", "16", "-c", "none", "tif_gray8.tif", "tif_gray8_tiles_msb.tif")
    add("tif_gray8_tiles_msb.tif", "avg8")
    run(IM, "-size", f"{W}x{H}", "-depth", "16", "-endian", "MSB", f"gray:{TMP}/src16_gray.raw",
        "-compress", "none", "-endian", "LSB", "TIFF:tif_gray16.tif")
    add("tif_gray16.tif", "msb")
    run(IM, "-size", f"{W}x{H}", "-depth", "16", "-endian", "MSB", f"gray:{TMP}/src16_gray.raw",
        "-compress", "LZW", "-define", "tiff:predictor=2", "-define", "tiff:endian=msb", "TIFF:tif_gray16_lzw_pred_msb.tif")
    add("tif_gray16_lzw_pred_msb.tif", "msb")
    tif("tif_palette8.tif", "+dither", "-colors", "200", "-type", "palette", "-compress", "none")
    add("tif_palette8.tif", "avg768")
    tif("tif_palette4_lzw.tif", "+dither", "-colors", "12", "-type", "palette", "-depth", "4", "-compress", "LZW")
    add("tif_palette4_lzw.tif", "avg768")
    tif("tif_rgb8.tif", "-alpha", "off", "-type", "truecolor", "-compress", "none")
    add("tif_rgb8.tif", "avg8")
    tif("tif_rgb8_lzw_pred_msb.tif", "-alpha", "off", "-type", "truecolor", "-compress", "LZW",
        "-define", "tiff:predictor=2", "-define", "tiff:endian=msb")
    add("tif_rgb8_lzw_pred_msb.tif", "avg8")
    run("tiffcp", "-t", "-w", "16", "-l", "16", "-c", "packbits", "tif_rgb8.tif", "tif_rgb8_tiles_packbits.tif")
    add("tif_rgb8_tiles_packbits.tif", "avg8")
    run(IM, "-size", f"{W}x{H}", "-depth", "16", "-endian", "MSB", f"rgb:{TMP}/src16_rgb.raw",
        "-compress", "none", "TIFF:tif_rgb16.tif")
    add("tif_rgb16.tif", "avg768")
    run(IM, "-size", f"{W}x{H}", "-depth", "16", "-endian", "MSB", f"rgb:{TMP}/src16_rgb.raw",
        "-compress", "LZW", "-define", "tiff:predictor=2", "-define", "tiff:endian=msb", "TIFF:tif_rgb16_lzw_pred_msb.tif")
    add("tif_rgb16_lzw_pred_msb.tif", "avg768")

    # PNG.
    for bits in (1, 2, 4, 8):
        run(IM, f"{TMP}/src_rgb.png", *gray, "-depth", str(bits), f"PNG:png_gray{bits}.png")
        add(f"png_gray{bits}.png", "avg8")
    run(IM, "-size", f"{W}x{H}", "-depth", "16", "-endian", "MSB", f"gray:{TMP}/src16_gray.raw",
        "PNG:png_gray16.png")
    add("png_gray16.png", "msb_avg")
    Image.open(f"{TMP}/src_rgb.png").quantize(200).save("png_palette8.png")
    add("png_palette8.png", "avg8")
    Image.open(f"{TMP}/src_rgb.png").quantize(12).save("png_palette4.png", bits=4)
    add("png_palette4.png", "avg8")
    Image.open(f"{TMP}/src_rgb.png").save("png_rgb8.png")
    add("png_rgb8.png", "avg8")
    run(IM, "-size", f"{W}x{H}", "-depth", "16", "-endian", "MSB", f"rgb:{TMP}/src16_rgb.raw",
        "PNG48:png_rgb16.png")
    add("png_rgb16.png", "msb_avg")
    rgba = Image.open(f"{TMP}/src_rgb.png").convert("RGBA")
    rgba.putalpha(Image.new("L", (W, H), 90))
    rgba.save("png_rgba8.png")
    add("png_rgba8.png", "avg8")
    Image.open(f"{TMP}/src_gray.png").convert("LA").save("png_gray_alpha8.png")
    add("png_gray_alpha8.png", "avg8")
    run(IM, f"{TMP}/src_rgb.png", "-interlace", "PNG", "PNG24:png_rgb8_interlaced.png")
    add("png_rgb8_interlaced.png", "avg8")
    subprocess.run(f"pngtopnm {TMP}/src_gray.png | pnmtopng -interlace > png_gray8_interlaced_netpbm.png",
                   shell=True, check=True)
    add("png_gray8_interlaced_netpbm.png", "avg8")

    # JPEG (libjpeg-turbo through ImageMagick) and JPEG 2000 (OpenJPEG through ImageMagick).
    run(IM, f"{TMP}/src_gray.png", "-quality", "90", "jpeg_gray.jpg")
    add("jpeg_gray.jpg", "avg8")
    run(IM, f"{TMP}/src_rgb.png", "-quality", "85", "-sampling-factor", "2x2", "jpeg_rgb420.jpg")
    add("jpeg_rgb420.jpg", "avg8")
    run(IM, f"{TMP}/src_rgb.png", "-quality", "80", "-interlace", "JPEG", "jpeg_rgb_progressive.jpg")
    add("jpeg_rgb_progressive.jpg", "avg8")
    run(IM, f"{TMP}/src_gray.png", "-quality", "0", "jp2_gray8.jp2")
    add("jp2_gray8.jp2", "avg8")
    run(IM, f"{TMP}/src_rgb.png", "-quality", "40", "J2K:jp2_rgb8.j2k")
    add("jp2_rgb8.j2k", "avg8")

    for name, rule in fixtures:
        write_expected(name, rule)
    with open("fixtures.txt", "w") as f:
        for name, rule in fixtures:
            f.write(f"{name}\n")
    print(len(fixtures), "fixtures")


if __name__ == "__main__":
    sys.exit(main())
