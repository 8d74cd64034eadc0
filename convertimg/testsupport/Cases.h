#pragma once

#include <iterator>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/core/Image.h"

// Tables of cases as the converter's tests build them: the shapes of generated
// images, two tables crossed, and the case names GoogleTest shows.
namespace convertimg::test {

// A test name made of `text`: every character but ASCII letters and digits becomes '_'.
std::string testNameOf(std::string text);

// The size and pixel layout of a generated image; its name goes into the case names.
struct Shape {
    const char* name;
    int width;
    int height;
    PixelFormat format = PixelFormat::RGB8;
    bool bottomUp = false;
};

void PrintTo(const Shape& shape, std::ostream* out);

// The name of a case of a table: its own `name`.
template <class Case>
std::string caseNameOf(const Case& c) {
    return std::string(c.name);
}

// One case of two tables crossed, named by both ("png_rgba7x3").
template <class A, class B>
struct Crossed {
    A first;
    B second;
};

template <class A, class B>
std::string caseNameOf(const Crossed<A, B>& c) {
    return caseNameOf(c.first) + "_" + caseNameOf(c.second);
}

template <class A, class B>
void PrintTo(const Crossed<A, B>& c, std::ostream* out) {
    *out << caseNameOf(c);
}

// Every pair of a case of `as` and one of `bs`, in the tables' order, but the
// pairs `keep` refuses.
template <class As, class Bs, class Keep>
auto crossProduct(const As& as, const Bs& bs, Keep keep) {
    using A = std::remove_cvref_t<decltype(*std::begin(as))>;
    using B = std::remove_cvref_t<decltype(*std::begin(bs))>;
    std::vector<Crossed<A, B>> cases;
    for (const A& a : as) {
        for (const B& b : bs) {
            if (keep(a, b)) {
                cases.push_back({a, b});
            }
        }
    }
    return cases;
}

template <class As, class Bs>
auto crossProduct(const As& as, const Bs& bs) {
    return crossProduct(as, bs, [](const auto&, const auto&) { return true; });
}

// The name generator of INSTANTIATE_TEST_SUITE_P for a table whose cases have a name.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return caseNameOf(info.param);
    }
};

}  // namespace convertimg::test
