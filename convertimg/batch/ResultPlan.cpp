#include "convertimg/batch/ResultPlan.h"

#include <map>
#include <set>
#include <utility>

#include <sys/stat.h>

#include "convertimg/batch/PathNames.h"

namespace convertimg {

std::vector<PlannedFile> planResults(const std::vector<std::string>& sources,
                                     const std::string& resultFolder, std::string_view extension,
                                     bool replace) {
    std::set<std::pair<dev_t, ino_t>> sourceFiles;
    for (const std::string& source : sources) {
        struct stat st {};
        if (::stat(source.c_str(), &st) == 0) {
            sourceFiles.insert({st.st_dev, st.st_ino});
        }
    }
    std::string folder = resultFolder;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder != "/") {
        folder += '/';
    }

    std::map<std::string, std::string> taken;  // folded result name -> its source
    std::vector<PlannedFile> plan;
    plan.reserve(sources.size());
    for (const std::string& source : sources) {
        PlannedFile file{source, folder + std::string(stemOf(source)) + std::string(extension), {}};
        const auto [it, fresh] = taken.emplace(foldCase(fileNameOf(file.result)), source);
        struct stat st {};
        if (!fresh) {
            file.refusal = "même nom de résultat que " + it->second;
        } else if (replace && ::stat(file.result.c_str(), &st) == 0 &&
                   sourceFiles.contains({st.st_dev, st.st_ino})) {
            file.refusal = "le résultat remplacerait un fichier source";
        }
        plan.push_back(std::move(file));
    }
    return plan;
}

}  // namespace convertimg
