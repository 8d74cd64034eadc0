#pragma once

namespace viewkit {

// Maps the font families that the windows' tables name (MS Serif, MS Sans
// Serif) to their installed metric twins (Liberation Serif, Liberation Sans).
// Calling it again adds nothing.
void installFontSubstitutes();

}  // namespace viewkit
