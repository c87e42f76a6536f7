// The layer's password scheme (salted yescrypt hashes), for other account stores that keep
// their passwords the way the layer keeps its logins.
#pragma once

#include <string>
#include <string_view>

namespace ocilite {

// A hash of password at the given cost with a fresh salt; empty on failure.
std::string hash_password(std::string_view password, int hashCost);
// True when password hashes to stored (which carries its own salt and cost). An empty stored
// hash never verifies.
bool verify_password(std::string_view password, const std::string& stored);
// One verification against a throwaway hash, so that an unknown name costs what a wrong
// password does.
void verify_dummy(std::string_view password);

}  // namespace ocilite
