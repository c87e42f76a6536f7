// NODE: a doubly linked name/value list kept in order by a typed comparison (number,
// calendar texts or plain text). Insertion is linear on purpose: the date comparisons can
// switch to text order mid-run, which a sorting algorithm would not tolerate.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/timecmp.h"

struct INPUT;

// compareNODE type codes besides the calendar ones of timecmp.h.
inline constexpr int NODE_NUMBER = 2;
// Order direction: this value is descending, any other ascending.
inline constexpr int NODE_DESCENDING = 2;

struct NODE {
    std::optional<std::string> name;
    std::optional<std::string> value;
    std::unique_ptr<NODE> next;  // owns the rest of the list
    NODE* prev = nullptr;

    NODE() = default;
    NODE(const NODE&) = delete;
    NODE& operator=(const NODE&) = delete;
    ~NODE();  // releases the rest of the list without recursion
};

// A new element with copies of name and value (nullptr stays absent); nullptr when out of memory.
std::unique_ptr<NODE> newNODE(const char* name, const char* value);
// The first element from first onwards whose name equals name, or nullptr.
NODE* existsNODE(NODE* first, std::string_view name);
// -1, 0 or 1: type 2 numbers, 3-6 calendar texts, anything else bytewise text.
int compareNODE(DateOrder& order, const char* a, const char* b, int type);
// The first element from first onwards before which node belongs, or nullptr.
NODE* getNODE(DateOrder& order, const NODE* node, NODE* first, int type, int direction);
// Inserts node in order, after any element that compares equal; returns it.
NODE* addNODESorted(DateOrder& order, std::unique_ptr<NODE> node, std::unique_ptr<NODE>& head,
                    int type, int direction);
// Appends node (inserts it in order into an empty list); returns it.
NODE* addTailNODESorted(DateOrder& order, std::unique_ptr<NODE> node, std::unique_ptr<NODE>& head,
                        int type, int direction);
// Appends node, unsorted; returns it.
NODE* addNODE(std::unique_ptr<NODE> node, std::unique_ptr<NODE>& head);
// Releases the element owned by first and all that follow it.
void freeNODE(std::unique_ptr<NODE>& first);
