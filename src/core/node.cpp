/*
 * Keeps a doubly linked list of optional name/value pairs in order by linear insertion.
 * addNODESorted has getNODE look for the first element that sorts strictly after the new one,
 * judged by compareNODE; if there is none, the new one goes to the tail through addTailNODESorted
 * and addNODE. Ownership runs forward from the caller's head through next, while prev only points
 * back. The order holds only if a list is built with one type and direction throughout.
 */
#include "core/node.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/stdout_reply.h"

// Each step takes next out of an element before that element is deleted, so the nested destructor
// finds nothing left to release.
NODE::~NODE() {
    // Unlink one element at a time so a long list cannot exhaust the stack.
    std::unique_ptr<NODE> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

namespace {

const char* text_of(const std::optional<std::string>& s) { return s ? s->c_str() : ""; }

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

// failure is set before each allocation, so the handler reports the one that failed; a half-built
// element is released on the way out.
std::unique_ptr<NODE> newNODE(const char* name, const char* value) {
    const char* failure = "Error: malloc NODE failed\n";
    try {
        auto node = std::make_unique<NODE>();
        failure = "Error: malloc NODE(name) failed\n";
        if (name != nullptr) node->name.emplace(name);
        failure = "Error: malloc NODE(value) failed\n";
        if (value != nullptr) node->value.emplace(value);
        return node;
    } catch (const std::bad_alloc&) {
        reply(failure);
        return nullptr;
    }
}

// An element without a name never matches, not even an empty name, although the sort treats the
// two as equal.
NODE* existsNODE(NODE* first, std::string_view name) {
    for (NODE* n = first; n != nullptr; n = n->next.get())
        if (n->name && *n->name == name) return n;
    return nullptr;
}

int compareNODE(DateOrder& order, const char* a, const char* b, int type) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    if (type == NODE_NUMBER) {
        // strtod reads a leading number and gives 0 for text without one, so "12abc" equals "12"
        // and "abc" equals "0".
        const double x = std::strtod(a, nullptr);
        const double y = std::strtod(b, nullptr);
        if (x == y) return 0;
        if (x < y) return -1;
        return 1;  // larger, or not ordered (NaN)
    }
    if (type >= DATE_WEEKDAY && type <= DATE_DAY_MONTH_YEAR) return sign(timecmp(order, a, b, type));
    return sign(std::strcmp(a, b));
}

NODE* getNODE(DateOrder& order, const NODE* node, NODE* first, int type, int direction) {
    for (NODE* r = first; r != nullptr; r = r->next.get()) {
        const int c = compareNODE(order, text_of(node->name), text_of(r->name), type);
        // Equal elements are passed over: adding 3 to 1, 3, 5 in ascending order returns the 5.
        if (direction == NODE_DESCENDING ? c > 0 : c < 0) return r;
    }
    return nullptr;
}

NODE* addNODESorted(DateOrder& order, std::unique_ptr<NODE> node, std::unique_ptr<NODE>& head, int type,
                    int direction) {
    if (!node) return nullptr;
    if (!head) {
        node->prev = nullptr;
        node->next.reset();
        head = std::move(node);
        return head.get();
    }
    NODE* r = getNODE(order, node.get(), head.get(), type, direction);
    if (r == nullptr) return addTailNODESorted(order, std::move(node), head, type, direction);
    // Link in front of r: the new element goes before the first one that sorts strictly
    // after it, so equal names keep their insertion order.
    NODE* const added = node.get();
    NODE* const p = r->prev;
    // The pointer that owns r. Its content must move to added->next before node is stored in it,
    // or r and all behind it would be destroyed.
    std::unique_ptr<NODE>& owner = p ? p->next : head;
    added->prev = p;
    added->next = std::move(owner);
    r->prev = added;
    owner = std::move(node);
    return added;
}

NODE* addTailNODESorted(DateOrder& order, std::unique_ptr<NODE> node, std::unique_ptr<NODE>& head, int type,
                        int direction) {
    if (!node) return nullptr;
    // Only an empty list goes back to addNODESorted, which handles that case itself, so the two
    // cannot call each other endlessly. Otherwise nothing is compared.
    if (!head) return addNODESorted(order, std::move(node), head, type, direction);
    return addNODE(std::move(node), head);
}

NODE* addNODE(std::unique_ptr<NODE> node, std::unique_ptr<NODE>& head) {
    if (!node) return nullptr;
    // Elements still hanging on node are released, so only node itself is added.
    node->next.reset();
    if (!head) {
        node->prev = nullptr;
        head = std::move(node);
        return head.get();
    }
    NODE* last = head.get();
    while (last->next) last = last->next.get();
    node->prev = last;
    last->next = std::move(node);
    return last->next.get();
}

void freeNODE(std::unique_ptr<NODE>& first) { first.reset(); }
