// Bytes as the preference database, with or without a WAL beside it. Opening never
// fails; the store it gives then reads, writes and keeps a value across a reopen.
#include "engine/core/Log.h"
#include "engine/prefs/SqlitePreferenceStore.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Write(const std::filesystem::path& file, const uint8_t* data, size_t size) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

// Input: a split byte s; the first (s * size / 256 + 1) bytes after it are the database
// file, the rest its WAL; s = 255 gives the whole file and no WAL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (eng::Log::setSink([](const eng::LogLine&) {}), true); // failures say why
    (void)quiet;
    if (size == 0) return 0;
    const size_t body = size - 1;
    const size_t split = data[0] == 255 ? body : std::min(body, static_cast<size_t>(data[0]) * body / 256 + 1);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("padride-fuzz-prefs-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / eng::SqlitePreferenceStore::kFileName;
    Write(file, data + 1, split);
    if (split < body) Write(file.string() + "-wal", data + 1 + split, body - split);
    {
        auto store = eng::SqlitePreferenceStore::open(dir);
        Check(store != nullptr);
        (void)store->getString("SavedData");
        (void)store->getInt("LEVEL", 1);
        (void)store->getFloat("bgmVol", 1);
        store->setString("SavedData", "{\"GameCoin\":5}");
        store->setInt("round", 3);
        Check(store->getString("SavedData") == "{\"GameCoin\":5}");
        Check(store->getInt("round") == 3);
    }
    {
        auto store = eng::SqlitePreferenceStore::open(dir);
        // A file the fuzzer made read-only-like (a folder, say) may give a memory store;
        // a real one must have kept what was written.
        if (dynamic_cast<eng::SqlitePreferenceStore*>(store.get())) {
            Check(store->getString("SavedData") == "{\"GameCoin\":5}");
            Check(store->getInt("round") == 3);
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
