#pragma once

namespace infowindows {

class Form2;
class Form3;

// The program's one About and one Help window, created at first use and kept
// until the application quits.
Form2& aboutWindow();
Form3& helpWindow();

}  // namespace infowindows
