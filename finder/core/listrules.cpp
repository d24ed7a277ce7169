/*
 * Keeps a list free of texts that an earlier entry already begins with, ASCII case ignored, and in
 * case-blind order. Two routes lead to the same list: AddSorted scans the vector for each new
 * text, while SortedList filters the texts through a PrefixSet and sorts once at the end.
 * PrefixSet stores upper-cased keys only, so the original spelling survives just in the vector.
 */
#include "finder/core/listrules.h"

#include <algorithm>

#include "dos/dos.h"

namespace listrules {

bool BeginsWithNoCase(std::string_view item, std::string_view prefix) {
    if (prefix.size() > item.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (dos::UpperAscii(item[i]) != dos::UpperAscii(prefix[i])) return false;
    }
    return true;
}

int FindPrefix(const std::vector<std::string>& items, std::string_view text) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (BeginsWithNoCase(items[i], text)) return static_cast<int>(i);
    }
    return -1;
}

namespace {

std::string UpperKey(std::string_view text) {
    std::string key(text);
    for (char& c : key) c = dos::UpperAscii(c);
    return key;
}

}  // namespace

PrefixSet::PrefixSet(const std::vector<std::string>& items) {
    for (const std::string& item : items) Add(item);
}

bool PrefixSet::HasItemBeginningWith(std::string_view text) const {
    const std::string key = UpperKey(text);
    // One lookup is enough, since keys beginning with the text follow directly from its own place.
    // With keys "B.TXT" and "C.DOC", "b" becomes "B", lands on "B.TXT" and matches over one
    // character.
    auto it = keys_.lower_bound(key);
    return it != keys_.end() && it->compare(0, key.size(), key) == 0;
}

void PrefixSet::Add(std::string_view item) { keys_.insert(UpperKey(item)); }

bool PrefixSet::AddUnlessPrefix(std::string_view text) {
    if (HasItemBeginningWith(text)) return false;
    Add(text);
    return true;
}

size_t SortedPosition(const std::vector<std::string>& items, std::string_view text) {
    size_t pos = 0;
    while (pos < items.size() && dos::CompareNames(items[pos], text) <= 0) ++pos;
    return pos;
}

int AddSorted(std::vector<std::string>& items, std::string_view text) {
    if (FindPrefix(items, text) >= 0) return -1;
    size_t pos = SortedPosition(items, text);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), std::string(text));
    return static_cast<int>(pos);
}

std::vector<std::string> SortedList(const std::vector<std::string>& texts) {
    // The prefix rule in the order given, then the sorted places: a stable
    // sort keeps equal texts in the order they were added, as AddSorted does.
    PrefixSet known;
    std::vector<std::string> items;
    // Filtering has to come before sorting: "b.txt" then "B" drops "B", but "B" then "b.txt" keeps
    // both.
    for (const std::string& text : texts) {
        if (known.AddUnlessPrefix(text)) items.push_back(text);
    }
    std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
        return dos::CompareNames(a, b) < 0;
    });
    return items;
}

}  // namespace listrules
