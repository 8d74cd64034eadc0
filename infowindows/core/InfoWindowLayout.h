#pragma once

#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>

namespace infowindows {

struct FontSpec {
    const char* family;
    double pointSize;
    bool bold;
};

// One information window as its view builds it. Sizes and positions in twips;
// the client area's origin is its top-left corner.
struct InfoWindowLayout {
    const char* name;     // object name, "Form2" or "Form3"
    const char* caption;  // begins with a blank
    QSize clientTwips;
    std::optional<std::uint32_t> background;  // #RRGGBB; none: the platform's default
    FontSpec font;                            // the printed text's font
    const char* buttonCaption;                // the button `Command1`
    QRect buttonTwips;
    FontSpec buttonFont;
};

const InfoWindowLayout& aboutLayout();
const InfoWindowLayout& helpLayout();

}  // namespace infowindows
