#include "InfoWindowLayout.h"

namespace infowindows {
namespace {

const InfoWindowLayout kAbout{
    "Form2",
    " A propos",
    QSize(2385, 1995),
    std::nullopt,
    {"MS Serif", 8.25, true},
    "O K",
    QRect(480, 1320, 1455, 495),
    {"MS Serif", 12, true},
};

const InfoWindowLayout kHelp{
    "Form3",
    " Aide",
    QSize(6375, 7440),
    0xFFFFFF,
    {"MS Serif", 8.25, true},
    "OK",
    QRect(2520, 6840, 1455, 495),
    {"MS Serif", 13.5, true},
};

}  // namespace

const InfoWindowLayout& aboutLayout() {
    return kAbout;
}
const InfoWindowLayout& helpLayout() {
    return kHelp;
}

}  // namespace infowindows
