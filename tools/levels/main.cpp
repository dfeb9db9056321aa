// Level tools. `build` writes every level template and the catalogue from the level
// source (run by the build); `check` runs the validator over the templates of the
// catalogue and prints one line per finding.
//
//   padride_levels build SOURCE_DIR ASSET_DIR
//   padride_levels check ASSET_DIR
#include "LevelCheck.h"
#include "LevelSource.h"

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes unchanged, so WriteIfChanged compares what is really on disk. An
// empty file gives empty text and true; if the file cannot be opened, `out` is left as it was.
bool ReadText(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Writes only when the text changed, so the build does not touch unchanged files.
bool WriteIfChanged(const fs::path& path, const std::string& text) {
    std::string old;
    // True means the content is already in place, not that something was written. A file that
    // cannot be read counts as changed.
    if (ReadText(path, old) && old == text) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
    std::printf("levels: wrote %s\n", path.filename().string().c_str());
    return true;
}

levels::Json ReadJson(const fs::path& path) {
    std::string text;
    if (!ReadText(path, text)) throw levels::SourceError(path.string() + ": cannot be read");
    try {
        return levels::Json::parse(text);
    } catch (const std::exception& e) {
        // The parser's message does not know the file, so it is thrown again with the path in
        // front.
        throw levels::SourceError(path.string() + ": " + e.what());
    }
}

std::vector<std::string> CatalogueNames(const fs::path& file) {
    std::string text;
    if (!ReadText(file, text)) throw levels::SourceError(file.string() + ": cannot be read");
    std::vector<std::string> names;
    std::istringstream in(text);
    std::set<std::string> seen;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string name, extra;
        if (!(words >> name)) continue;
        // A second word on the line or a repeated name is an error. The set finds the repeats,
        // while the vector keeps the order of the file, which becomes the play order.
        if (words >> extra || !seen.insert(name).second)
            throw levels::SourceError(file.string() + ":" + std::to_string(number) + ": expected one new level file name");
        names.push_back(name);
    }
    return names;
}

// Writes the levels first, then compares both directories with the list, and writes the catalogue
// last. A fault throws at once, so a bad level leaves the old catalogue in place, though templates
// before it in the list may already be new.
int Build(const fs::path& sourceDir, const fs::path& assetDir) {
    const std::vector<std::string> names = CatalogueNames(sourceDir / "catalogue");
    levels::Prefabs prefabs;
    // If the file's object has no "root", this gives null, which shows up as an error when a level
    // places a fan.
    prefabs.fan = ReadJson(assetDir / "Prefabs/Fan.json")["root"];
    prefabs.fanObstructable = ReadJson(assetDir / "Prefabs/FanObstructable.json")["root"];
    for (const std::string& name : names) {
        std::string text;
        const fs::path file = sourceDir / (name + ".lvl");
        if (!ReadText(file, text)) throw levels::SourceError(file.string() + ": cannot be read (listed in the catalogue)");
        const levels::Source source = levels::Parse(text, "levels-src/" + name + ".lvl");
        if (!WriteIfChanged(assetDir / "Levels" / (name + ".json"), levels::Print(levels::Build(source, prefabs))))
            throw levels::SourceError(name + ".json: cannot be written");
    }
    // An unlisted source stops the build before the removal below, so a level dropped from the
    // catalogue by mistake keeps its template.
    for (const auto& e : fs::directory_iterator(sourceDir))
        if (e.path().extension() == ".lvl" && std::find(names.begin(), names.end(), e.path().stem().string()) == names.end())
            throw levels::SourceError(e.path().filename().string() + ": not listed in the catalogue");
    // A template without a source is stale: the source is the truth.
    for (const auto& e : fs::directory_iterator(assetDir / "Levels"))
        if (e.path().extension() == ".json" && std::find(names.begin(), names.end(), e.path().stem().string()) == names.end()) {
            std::printf("levels: removed %s (no source)\n", e.path().filename().string().c_str());
            fs::remove(e.path());
        }
    if (!WriteIfChanged(assetDir / "Prefabs/LevelCatalogue.json", levels::Print(levels::Catalogue(names))))
        throw levels::SourceError("LevelCatalogue.json: cannot be written");
    return 0;
}

int Check(const fs::path& assetDir) {
    const levels::Json catalogue = ReadJson(assetDir / "Prefabs/LevelCatalogue.json");
    const levels::View view = levels::View::FromScene(ReadJson(assetDir / "scenes/Scene1.json"));
    std::vector<std::string> findings;
    int count = 0;
    // Follows the shape levels::Catalogue writes: the root's first component holds the list, with
    // one asset path per entry.
    for (const auto& entry : catalogue["root"]["components"][0]["fields"]["listLevel"]) {
        const std::string asset = entry.value("asset", "");
        ++count;
        const levels::Json level = ReadJson(assetDir / (asset + ".json"));
        const auto prefabs = [&](const std::string& path) { return ReadJson(assetDir / (path + ".json")); };
        // The level's name is what follows the slash: "Cliff" for "Levels/Cliff". Without a slash
        // find gives npos, and npos + 1 wraps to 0, so the whole string is used.
        for (const std::string& f : levels::Check(level, asset.substr(asset.find('/') + 1), view, prefabs))
            findings.push_back(f);
    }
    // Printed after the last level, so an unreadable file, which throws, ends the run before
    // findings are shown.
    for (const std::string& f : findings) std::printf("%s\n", f.c_str());
    std::printf("levels: %zu findings in %d templates\n", findings.size(), count);
    return findings.empty() ? 0 : 1;
}

} // namespace

// Exit code 0 means success, 1 findings or a fault, 2 a command line that fits neither form.
// Findings go to standard output, faults and usage to standard error.
int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "build" && argc == 4) return Build(argv[2], argv[3]);
        if (command == "check" && argc == 3) return Check(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "levels: %s\n", e.what());
        return 1;
    }
    std::fputs("usage: padride_levels build SOURCE_DIR ASSET_DIR | check ASSET_DIR\n", stderr);
    return 2;
}
