#pragma once

#include <string>

namespace convertimg::test {

// The first word of text that the C libraries write in their English
// messages and that no French reason of ours holds ("Premature", "stream",
// "bytes"), or an empty text: refusals must reach a person in French.
std::string englishWordIn(const std::string& text);

}  // namespace convertimg::test
