#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An XMP packet's text as its serialisations write it: the top-level
// rdf:Description elements of its rdf:RDF, which can move from one packet to
// another, and its reference to an extension.
namespace convertimg::metadata {

struct TextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
};

// The rdf:Description elements directly inside rdf:RDF, in order (nested
// ones, the values of structures, stay inside theirs).
std::vector<TextSpan> topDescriptions(std::string_view packet);

// The description at `span` of `packet`, its start tag given the namespaces
// that the packet declares around it (on x:xmpmeta and rdf:RDF) and it does
// not, so that it reads the same in another packet.
std::string movableDescription(std::string_view packet, TextSpan span);

// Where the packet's rdf:RDF closes, npos without one.
std::size_t rdfEnd(std::string_view packet);

// The xmpNote:HasExtendedXMP property (attribute or element) and its value.
struct ExtensionReference {
    TextSpan property;
    std::string guid;
};
std::optional<ExtensionReference> extensionReference(std::string_view packet);

}  // namespace convertimg::metadata
