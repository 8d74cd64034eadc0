#include "convertimg/batch/ResultFolder.h"

#include <filesystem>
#include <system_error>

namespace convertimg {

Status makeResultFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A file of that name is refused as a file among its parents is.
    if (!error && !std::filesystem::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (!error) {
        return Ok{};
    }
    return fail(ErrorCode::WriteFailed,
                "dossier de résultat " + folder + " : " + systemReason(error.value()));
}

}  // namespace convertimg
