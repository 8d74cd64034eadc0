// System errors reach the person as French reasons, never as a bare number.
#include <cerrno>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "convertimg/core/Error.h"

namespace convertimg {
namespace {

// Checks the text systemReason gives for an errno value, one test instance for each row of the
// table; PrintTo names a failing row by its number.
struct ReasonCase {
    int errnoValue;
    const char* reason;
};

void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << "errno " << c.errnoValue;
}

class SystemReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(SystemReason, IsFrench) {
    EXPECT_EQ(systemReason(GetParam().errnoValue), GetParam().reason);
}

// The strings are compared whole, so rewording a reason means changing its row here too. The last
// row takes a number with no reason of its own, where the fallback sentence carries the number.
INSTANTIATE_TEST_SUITE_P(
    Errors, SystemReason,
    ::testing::Values(ReasonCase{ENOENT, "fichier ou dossier introuvable"},
                      ReasonCase{EACCES, "accès refusé"},
                      ReasonCase{ENOSPC, "plus de place sur le disque"},
                      ReasonCase{EFBIG, "fichier trop gros"},
                      ReasonCase{ELOOP, "trop de niveaux de liens symboliques"},
                      ReasonCase{EISDIR, "c'est un dossier"},
                      ReasonCase{EXDEV, "lien entre deux systèmes de fichiers impossible"},
                      ReasonCase{ESTALE, "fichier réseau périmé"},
                      ReasonCase{9999, "erreur du système numéro 9999"}));

}  // namespace
}  // namespace convertimg
