/*
 * Keeps an index in memory, ordered by id, beside the items in the page's storage. Opening
 * rebuilds that index from the stored keys, and each later change to the queue goes to both sides,
 * with running counts of pending records and bytes. Payloads are not held in memory: a take reads
 * them back from storage, which also shows what another tab has done to them meanwhile. Ids grow
 * with each push, so the order of the index is the order of the queue.
 */
#include "engine/outbox/Outbox.h"

#include "engine/core/Log.h"
#include "engine/prefs/LocalStorage.h"

#include <algorithm>
#include <charconv>

namespace fs = std::filesystem;

namespace eng {
namespace {

constexpr const char* kTag = "outbox";
// A record's item holds its state, then the payload.
constexpr char kPending = '0';
constexpr char kInFlight = '1';

std::optional<int64_t> parseId(std::string_view text) {
    int64_t id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // An id must be written just as recordKey() writes it: "007" would parse as 7, but later calls
    // would then look for the item under "7". Empty text already fails in from_chars, so text[0]
    // is not reached.
    if (error != std::errc() || end != text.data() + text.size() || id <= 0 || text[0] == '0') return std::nullopt;
    return id;
}

} // namespace

std::unique_ptr<Outbox> Outbox::open(const fs::path& file, size_t capacity) {
    if (!LocalStorage::usable()) {
        Log::warning(kTag, file.filename().string() + " cannot be opened: the page keeps no local storage");
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. A capacity of 0 becomes 1.
    std::unique_ptr<Outbox> box(
        new Outbox("padride-outbox:" + file.filename().string() + ":", file, capacity < 1 ? 1 : capacity));
    // The letter keeps records apart from the "m" items of meta(), which this scan must not take
    // for unreadable records.
    const std::string records = box->mPrefix + "q";
    size_t unreadable = 0;
    for (const std::string& key : LocalStorage::keys(records)) {
        const std::optional<int64_t> id = parseId(std::string_view(key).substr(records.size()));
        const std::optional<std::string> value = LocalStorage::get(key);
        if (!id || !value || value->empty() || ((*value)[0] != kPending && (*value)[0] != kInFlight)) {
            // Nothing could send it; it would only take room.
            LocalStorage::remove(key);
            ++unreadable;
            continue;
        }
        // The map sorts by number, so the order in which the keys arrive does not matter, and 10
        // comes after 9.
        Entry& e = box->mRecords[*id];
        e.inFlight = (*value)[0] == kInFlight;
        e.bytes = key.size() + value->size();
        box->mBytes += e.bytes;
        if (!e.inFlight) ++box->mPending;
        box->mNextId = std::max(box->mNextId, *id + 1);
    }
    if (unreadable > 0)
        Log::warning(kTag, file.filename().string() + ": dropped " + std::to_string(unreadable) + " unreadable records");
    box->trim(); // a smaller capacity than last time
    return box;
}

Outbox::Outbox(std::string prefix, fs::path path, size_t capacity)
    : mPrefix(std::move(prefix)), mPath(std::move(path)), mCapacity(capacity) {}

Outbox::~Outbox() = default;

void Outbox::checkpoint() {} // every write is already in the browser's store

std::string Outbox::recordKey(int64_t id) const { return mPrefix + "q" + std::to_string(id); }

// Updates the index and its counts but leaves the stored item to the caller. The counts are read
// from the entry before it goes; the result is the next entry, so a loop can carry on from it.
std::map<int64_t, Outbox::Entry>::iterator Outbox::erase(std::map<int64_t, Entry>::iterator it) {
    mBytes -= it->second.bytes;
    if (!it->second.inFlight) --mPending;
    return mRecords.erase(it);
}

size_t Outbox::trim() {
    size_t removed = 0;
    // The newest record always stays. In-flight records can go too; a later acknowledge() or
    // release() of them finds no entry and does nothing. With a capacity of 3 and ids 5 to 8,
    // record 5 goes and the result is 1.
    while (mRecords.size() > 1 && (mRecords.size() > mCapacity || mBytes > kStorageBudget)) {
        auto oldest = mRecords.begin();
        LocalStorage::remove(recordKey(oldest->first));
        erase(oldest);
        ++removed;
    }
    return removed;
}

bool Outbox::push(std::string_view payload, size_t* dropped) {
    if (dropped) *dropped = 0;
    int64_t id = mNextId;
    // Another tab of the page may have queued under this id since we opened.
    while (LocalStorage::get(recordKey(id))) ++id;
    const std::string key = recordKey(id);
    std::string value(1, kPending);
    value += payload;
    // A record over the budget by itself is refused here, as trim() would otherwise drop all the
    // others for it. A refused write leaves the index, the counts and mNextId as they were.
    if (key.size() + value.size() > kStorageBudget || !LocalStorage::set(key, value)) return false;
    mNextId = id + 1;
    // The state adds one byte: a 22-byte key with the payload "hello" counts 22 + 6 = 28.
    mRecords[id] = Entry{false, key.size() + value.size()};
    mBytes += key.size() + value.size();
    ++mPending;
    const size_t removed = trim();
    if (dropped) *dropped = removed;
    return true;
}

void Outbox::setInFlight(std::map<int64_t, Entry>::iterator it, bool inFlight) {
    const std::string key = recordKey(it->first);
    if (std::optional<std::string> value = LocalStorage::get(key); value && !value->empty()) {
        (*value)[0] = inFlight ? kInFlight : kPending;
        LocalStorage::set(key, *value); // same size: only a storage switched off refuses it
    }
    // The count may move only on a real change of state, or mPending would drift from the entries.
    if (it->second.inFlight == inFlight) return;
    it->second.inFlight = inFlight;
    if (inFlight) --mPending;
    else ++mPending;
}

std::vector<Outbox::Record> Outbox::take(size_t max) {
    std::vector<Record> out;
    // No step in the loop header, because erase() already returns the next entry. With 3 in flight
    // and 4, 5 and 6 pending, take(2) returns 4 and 5.
    for (auto it = mRecords.begin(); it != mRecords.end() && out.size() < max;) {
        if (it->second.inFlight) {
            ++it;
            continue;
        }
        const std::string key = recordKey(it->first);
        std::optional<std::string> value = LocalStorage::get(key);
        if (!value || value->empty()) { // delivered by another tab of the page
            it = erase(it);
            continue;
        }
        if ((*value)[0] != kPending) { // on its way from another tab
            it->second.inFlight = true;
            --mPending;
            ++it;
            continue;
        }
        (*value)[0] = kInFlight;
        LocalStorage::set(key, *value);
        it->second.inFlight = true;
        --mPending;
        out.push_back({it->first, value->substr(1)});
        ++it;
    }
    return out;
}

void Outbox::acknowledge(const std::vector<int64_t>& ids) {
    for (int64_t id : ids) {
        auto it = mRecords.find(id);
        // Skips ids that trim() has dropped or that appear twice in the list.
        if (it == mRecords.end()) continue;
        LocalStorage::remove(recordKey(id));
        erase(it);
    }
}

void Outbox::release(const std::vector<int64_t>& ids) {
    for (int64_t id : ids)
        if (auto it = mRecords.find(id); it != mRecords.end() && it->second.inFlight) setInFlight(it, false);
}

size_t Outbox::resetInFlight() {
    size_t count = 0;
    for (auto it = mRecords.begin(); it != mRecords.end(); ++it) {
        if (!it->second.inFlight) continue;
        setInFlight(it, false);
        ++count;
    }
    return count;
}

size_t Outbox::pendingCount() const { return mPending; }
size_t Outbox::size() const { return mRecords.size(); }

std::optional<std::string> Outbox::meta(std::string_view key) const {
    // Meta items are not counted in mBytes and have no entry in mRecords, so trim() never removes
    // them.
    return LocalStorage::get(mPrefix + "m" + std::string(key));
}

bool Outbox::setMeta(std::string_view key, std::string_view value) {
    return LocalStorage::set(mPrefix + "m" + std::string(key), value);
}

} // namespace eng
