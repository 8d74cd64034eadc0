/*
 * Finds and cuts parts of an XMP packet by scanning its text, without building an XML tree.
 * topDescriptions() takes the range from the rdf:RDF start tag to rdfEnd() and steps from one
 * description to the next with descriptionEnd(), which counts nesting. A span from it goes to
 * movableDescription() together with the same packet, because the offsets mean nothing in another
 * text. extensionReference() works on its own, searching for the property name and then deciding
 * between element and attribute form.
 */
#include "convertimg/metadata/XmpText.h"

namespace convertimg::metadata {
namespace {

// Has no '>' because attributes may follow; findStartTag() checks the character after it.
constexpr std::string_view kDescriptionOpen = "<rdf:Description";
constexpr std::string_view kDescriptionClose = "</rdf:Description>";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The colon counts as a name character, so a prefix and its local name are scanned as one word.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

// One past the '>' that ends the tag starting at `at` (quoted '>' skipped);
// npos when it does not end.
std::size_t tagEnd(std::string_view text, std::size_t at) {
    char quote = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes only the same quote character ends the value, so an apostrophe within
        // double quotes changes nothing.
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The next start tag of `name` (not a longer name) from `from`, npos for none.
std::size_t findStartTag(std::string_view text, std::string_view name, std::size_t from) {
    for (std::size_t at = text.find(name, from); at != std::string_view::npos;
         at = text.find(name, at + 1)) {
        const std::size_t after = at + name.size();
        // Rejects a longer name, such as "<rdf:Descriptions" for "<rdf:Description", and a name
        // cut off by the end of the text.
        if (after < text.size() &&
            (isBlank(text[after]) || text[after] == '>' || text[after] == '/')) {
            return at;
        }
    }
    return std::string_view::npos;
}

// One past the description's end tag, or its own end when it closes itself.
std::size_t descriptionEnd(std::string_view text, std::size_t at) {
    std::size_t pos = tagEnd(text, at);
    // pos is one past '>', so pos - 2 is the character before it: a '/' there means the element
    // has no content or end tag.
    if (pos == std::string_view::npos || text[pos - 2] == '/') {
        return pos;
    }
    // Each found once, so that a packet of many nested ones is read in one pass.
    std::size_t open = findStartTag(text, kDescriptionOpen, pos);
    std::size_t close = text.find(kDescriptionClose, pos);
    // Walks whichever tag comes next. In "<rdf:Description><rdf:Description/></rdf:Description>"
    // the inner tag closes itself and depth stays 1, then the end tag brings it to 0.
    for (int depth = 1; depth > 0;) {
        // Searched again only once pos has passed it. A result of npos is never below pos, so a
        // failed search is not repeated.
        if (open < pos) {
            open = findStartTag(text, kDescriptionOpen, pos);
        }
        if (close < pos) {
            close = text.find(kDescriptionClose, pos);
        }
        if (close == std::string_view::npos) {
            return std::string_view::npos;
        }
        // close is a real position here, so an open of npos compares greater and the end tag is
        // taken.
        if (open < close) {
            pos = tagEnd(text, open);
            if (pos == std::string_view::npos) {
                return pos;
            }
            if (text[pos - 2] != '/') {
                ++depth;
            }
        } else {
            pos = close + kDescriptionClose.size();
            --depth;
        }
    }
    return pos;
}

// The xmlns declarations of the start tag at `tag` of `text`, as
// "xmlns:p='uri'" each.
std::vector<std::string_view> declarations(std::string_view text, std::size_t tag) {
    // The views point into text, which must outlive them and stay unmodified.
    std::vector<std::string_view> out;
    const std::size_t end = tagEnd(text, tag);
    if (end == std::string_view::npos) {
        return out;
    }
    const std::string_view start = text.substr(tag, end - tag);
    for (std::size_t at = start.find("xmlns:"); at != std::string_view::npos;
         at = start.find("xmlns:", at + 1)) {
        // The tag begins with '<', so at is at least 1 and the character before it exists.
        if (!isBlank(start[at - 1])) {
            continue;
        }
        // xmlns:p = 'uri', nothing else taken for one.
        std::size_t p = at + 6;
        while (p < start.size() && isNameChar(start[p])) {
            ++p;
        }
        while (p < start.size() && isBlank(start[p])) {
            ++p;
        }
        if (p == start.size() || start[p] != '=') {
            continue;
        }
        ++p;
        while (p < start.size() && isBlank(start[p])) {
            ++p;
        }
        if (p == start.size() || (start[p] != '"' && start[p] != '\'')) {
            continue;
        }
        const std::size_t close = start.find(start[p], p + 1);
        if (close == std::string_view::npos) {
            break;
        }
        out.push_back(start.substr(at, close + 1 - at));
    }
    return out;
}

// The prefix that a declaration "xmlns:p='uri'" names.
std::string_view prefixOf(std::string_view declaration) {
    // Skips the 6 characters of "xmlns:", which stay in the result: "xmlns:dc='u'" gives
    // "xmlns:dc".
    std::size_t end = 6;
    while (end < declaration.size() && isNameChar(declaration[end])) {
        ++end;
    }
    return declaration.substr(0, end);
}

}  // namespace

std::vector<TextSpan> topDescriptions(std::string_view packet) {
    std::vector<TextSpan> out;
    const std::size_t rdf = findStartTag(packet, "<rdf:RDF", 0);
    const std::size_t close = rdfEnd(packet);
    if (rdf == std::string_view::npos || close == std::string_view::npos) {
        return out;
    }
    // An npos from the search is not below close, so it ends the loop as well.
    for (std::size_t at = findStartTag(packet, kDescriptionOpen, rdf); at < close;
         at = findStartTag(packet, kDescriptionOpen, at)) {
        const std::size_t end = descriptionEnd(packet, at);
        // One description that does not end inside rdf:RDF discards those already found, so
        // callers get the full list or an empty one.
        if (end == std::string_view::npos || end > close) {
            return {};
        }
        out.push_back({at, end});
        // Resuming past the end tag is what keeps nested descriptions out of the list.
        at = end;
    }
    return out;
}

std::string movableDescription(std::string_view packet, TextSpan span) {
    std::string out(packet.substr(span.begin, span.size()));
    auto own = declarations(out, 0);
    // Collected apart because own holds views into out, which an insertion would invalidate.
    std::string added;
    for (const char* outer : {"<x:xmpmeta", "<rdf:RDF"}) {
        const std::size_t tag = findStartTag(packet, outer, 0);
        if (tag == std::string_view::npos || tag > span.begin) {
            continue;
        }
        for (const std::string_view d : declarations(packet, tag)) {
            bool declared = false;
            for (const std::string_view o : own) {
                declared = declared || prefixOf(o) == prefixOf(d);
            }
            if (!declared) {
                (added += ' ') += d;
                own.push_back(d);
            }
        }
    }
    // Each declaration carries its leading space, so the text goes right behind the element name:
    // "<rdf:Description rdf:about" becomes "<rdf:Description xmlns:dc='u' rdf:about".
    out.insert(kDescriptionOpen.size(), added);
    return out;
}

std::size_t rdfEnd(std::string_view packet) {
    // Takes the last end tag in the packet, so an earlier occurrence of the same text does not cut
    // the range short.
    return packet.rfind("</rdf:RDF>");
}

std::optional<ExtensionReference> extensionReference(std::string_view packet) {
    // Packets name one extension: only the first mention is looked at.
    constexpr std::string_view kName = ":HasExtendedXMP";
    const std::size_t at = packet.find(kName);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t begin = at;
    // Walks back over the prefix, whatever it is, so begin lands on the 'x' of
    // "xmpNote:HasExtendedXMP".
    while (begin > 0 && isNameChar(packet[begin - 1])) {
        --begin;
    }
    // Both forms need a character before the name, '<' or a blank, and the code below reads it.
    if (begin == 0) {
        return std::nullopt;
    }
    std::size_t p = at + kName.size();
    if (packet[begin - 1] == '<' && p < packet.size() && packet[p] == '>') {
        // <xmpNote:HasExtendedXMP>GUID</xmpNote:HasExtendedXMP>
        const std::string close = "</" + std::string(packet.substr(begin, p - begin)) + ">";
        const std::size_t end = packet.find(close, p);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        return ExtensionReference{{begin - 1, end + close.size()},
                                  std::string(packet.substr(p + 1, end - p - 1))};
    }
    // Turns down an end tag, where '/' precedes the name, and a start tag with anything but '>'
    // right after the name.
    if (!isBlank(packet[begin - 1])) {
        return std::nullopt;
    }
    // xmpNote:HasExtendedXMP="GUID"
    while (p < packet.size() && isBlank(packet[p])) {
        ++p;
    }
    if (p >= packet.size() || packet[p] != '=') {
        return std::nullopt;
    }
    ++p;
    while (p < packet.size() && isBlank(packet[p])) {
        ++p;
    }
    if (p >= packet.size() || (packet[p] != '"' && packet[p] != '\'')) {
        return std::nullopt;
    }
    const std::size_t end = packet.find(packet[p], p + 1);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    // The span includes the blank before the attribute, so cutting it out leaves the next
    // attribute's own blank as separator. For ' xmpNote:HasExtendedXMP="AB"' the value is AB,
    // without quotes.
    return ExtensionReference{{begin - 1, end + 1}, std::string(packet.substr(p + 1, end - p - 1))};
}

}  // namespace convertimg::metadata
