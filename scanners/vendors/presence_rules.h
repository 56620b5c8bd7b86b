// How each polling reader's frames decide a touch, side by side: what shows a finger, when
// it lies still enough for an image, and where the armed event goes. CrossMatch and
// Identix read the share of the window a print covers (Coverage), Biometrika its library's
// presence value; ST and Authentec only learn from their library whether it sees a finger.
#pragma once

#include "scanners/core/finger_presence.h"

namespace dactyra::scanners {

// More than 2 % covered is a finger; an image once the coverage moved by at most a point
// since the previous frame and covers a tenth of the window.
constexpr PresenceRules kCrossMatchPresence = {
    /*finger_from=*/3, /*still_within=*/1, /*image_from=*/10, ArmedEvent::kAfterPlaced};

// More than 15 % covered is a finger; an image once the coverage moved by at most three
// points since the previous frame.
constexpr PresenceRules kIdentixPresence = {
    /*finger_from=*/16, /*still_within=*/3, /*image_from=*/0, ArmedEvent::kAfterPlaced};

// A presence value of 70 means a finger, and any frame of it can be converted. The loop
// arms once, before the library's acquisition starts.
constexpr PresenceRules kBiometrikaPresence = {
    /*finger_from=*/70, /*still_within=*/kAnyChange, /*image_from=*/0, ArmedEvent::kNever};

// Every grab that finds a finger is followed by one with the library's best setting.
constexpr PresenceRules kStPresence = {
    /*finger_from=*/kFingerSeen,
    /*still_within=*/kAnyChange,
    /*image_from=*/0,
    ArmedEvent::kAfterPlaced,
    /*placed_trace=*/"-----> FPS_STATUS_FINGER_TOUCHING  ...\n",
    /*removed_trace=*/"-----> FPS_STATUS_FINGER_REMOVED  ...\n"};

// The image state's presence bits; every poll that shows them arms first.
constexpr PresenceRules kAuthentecPresence = {/*finger_from=*/kFingerSeen,
                                              /*still_within=*/kAnyChange, /*image_from=*/0,
                                              ArmedEvent::kBeforePlaced};

}  // namespace dactyra::scanners
