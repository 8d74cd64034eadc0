/*
 * Plans a run before anything is written, in two passes over the sources. The first records which
 * files the sources really are, and their sizes; the second names each result and checks it
 * against those files and the names already given out. A refused source stays in the plan with its
 * reason, so the plan has one entry per source, in the order given.
 */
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
    // Each source looked at once: its identity, and its size for the order of work.
    std::set<std::pair<dev_t, ino_t>> sourceFiles;
    std::vector<std::uint64_t> sizes(sources.size(), 0);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        struct stat st {};
        // A source that cannot be looked at is still planned, with size 0. stat follows links, so
        // a link counts as the file it points to.
        if (::stat(sources[i].c_str(), &st) != 0) {
            continue;
        }
        sourceFiles.insert({st.st_dev, st.st_ino});
        if (S_ISREG(st.st_mode)) {
            sizes[i] = static_cast<std::uint64_t>(st.st_size);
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
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string& source = sources[i];
        PlannedFile file{
            source, folder + std::string(stemOf(source)) + std::string(extension), {}, sizes[i]};
        // The first source keeps the name: with ".jpg", a.png takes "a.jpg", then A.bmp is
        // refused, its "A.jpg" folding to the same key.
        const auto [it, fresh] = taken.emplace(foldCase(fileNameOf(file.result)), source);
        struct stat st {};
        if (!fresh) {
            // Compared by device and inode, so a source reached by another path or a hard link is
            // recognised too.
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
