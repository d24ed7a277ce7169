// The list rules of the file finder's windows, without any window: the prefix
// search that the history and drive lists use before adding an entry, and the
// case-blind sorted insertion of the drive dialog's lists.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace listrules {

/// True when `item` begins with `prefix`, ASCII letters compared without case.
bool BeginsWithNoCase(std::string_view item, std::string_view prefix);

/// The list box prefix search from the top of the list: index of the first
/// item that begins with `text` (case ignored), or -1 when there is none.
int FindPrefix(const std::vector<std::string>& items, std::string_view text);

/// The items of a list arranged for the prefix rule: whether some item begins
/// with a text (ASCII case ignored) is answered in logarithmic time, so a long
/// history loads in time that grows with its length, not its square.
class PrefixSet {
public:
    PrefixSet() = default;
    explicit PrefixSet(const std::vector<std::string>& items);
    /// True when an item begins with `text`; every item begins with "".
    bool HasItemBeginningWith(std::string_view text) const;
    void Add(std::string_view item);
    /// Adds `text` unless an item begins with it (the prefix rule of a list
    /// that grows line by line); true when it was added.
    bool AddUnlessPrefix(std::string_view text);

private:
    // The items upper-cased in ASCII: those beginning with a text sort together,
    // from where that text itself would sort.
    std::set<std::string, std::less<>> keys_;
};

/// Where a sorted list puts `text`: after every item that does not sort after it
/// (ASCII letters compared upper-cased, then bytes, as directory listings sort).
size_t SortedPosition(const std::vector<std::string>& items, std::string_view text);

/// Adds `text` to a sorted list unless an item begins with it. Returns the
/// index it took, or -1 when the prefix rule refused it.
int AddSorted(std::vector<std::string>& items, std::string_view text);

/// The list that adding each of `texts` in turn to an empty list with
/// AddSorted makes, in time that grows with n log n (a long history).
std::vector<std::string> SortedList(const std::vector<std::string>& texts);

}  // namespace listrules
