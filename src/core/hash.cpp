/*
 * Keeps name/value texts in linked chains, one chain per bucket. makenode builds an entry,
 * enterhash moves its ownership into the bucket array at the front of a chain, and lookuphash and
 * removehash walk that chain from the front. A later entry therefore hides an earlier one of the
 * same name until it is removed.
 */
#include "core/hash.h"

#include <cstdint>
#include <new>

#include "core/stdout_reply.h"

HASHTAB::~HASHTAB() {
    // Unlink one entry at a time so a long chain cannot exhaust the stack.
    std::unique_ptr<HASHTAB> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

namespace {

// Bucket number 0..HASHSIZE-1: h = h*31 + signed byte, modulo 2^32, then h mod HASHSIZE.
int hash(std::string_view name) {
    std::uint32_t h = 0;
    for (char c : name) {
        // Bytes count as signed: 0x80..0xFF add c - 256.
        const int byte = static_cast<signed char>(c);
        // Example: "ab" gives 97*31 + 98 = 3105, and 3105 mod 101 is bucket 75.
        h = h * 31u + static_cast<std::uint32_t>(byte);
    }
    return static_cast<int>(h % static_cast<std::uint32_t>(HASHSIZE));
}

}  // namespace

HashBuckets& init_hash(HashBuckets& tab) {
    freehash(tab);
    return tab;
}

std::unique_ptr<HASHTAB> makenode(const char* name, const char* value) {
    // Set ahead of each allocation, so the handler reports the step that ran out of memory.
    const char* failure = "Error: malloc HASHTAB failed\n";
    try {
        auto entry = std::make_unique<HASHTAB>();
        failure = "Error: malloc HASHTAB(name) failed\n";
        if (name != nullptr) entry->name.emplace(name);
        failure = "Error: malloc HASHTAB(value) failed\n";
        if (value != nullptr) entry->value.emplace(value);
        return entry;
    } catch (const std::bad_alloc&) {
        reply(failure);
        return nullptr;
    }
}

HASHTAB* enterhash(std::unique_ptr<HASHTAB> entry, HashBuckets& tab) {
    if (!entry) return nullptr;
    // An entry without a name is filed as the empty text, in bucket 0.
    auto& head = tab[static_cast<std::size_t>(hash(entry->name ? *entry->name : std::string_view()))];
    entry->next = std::move(head);
    head = std::move(entry);
    return head.get();
}

HASHTAB* lookuphash(const HashBuckets& tab, std::string_view name) {
    for (HASHTAB* e = tab[static_cast<std::size_t>(hash(name))].get(); e != nullptr; e = e->next.get())
        if (e->name && *e->name == name) return e;
    return nullptr;
}

void removehash(HashBuckets& tab, std::string_view name) {
    for (auto* link = &tab[static_cast<std::size_t>(hash(name))]; *link; link = &(*link)->next) {
        if ((*link)->name && *(*link)->name == name) {
            // Taking the entry out first lets its successor be moved into the link, so only this
            // one entry is released.
            std::unique_ptr<HASHTAB> dead = std::move(*link);
            *link = std::move(dead->next);
            return;
        }
    }
}

void freehash(HashBuckets& tab) {
    for (auto& head : tab) head.reset();
}
