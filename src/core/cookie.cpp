#include "core/cookie.h"

// The low-level DES calls are deprecated in OpenSSL 3 but stay available without loading the
// legacy provider; the codec needs exactly one block cipher in ECB mode.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <array>
#include <cstring>
#include <fstream>

#include "core/file.h"
#include "core/sqmsg.h"
#include "core/stdout_reply.h"

namespace {

constexpr std::size_t DES_BLOCK = 8;
constexpr std::size_t KEY_HEX_DIGITS = 16;
constexpr std::size_t LOGIN_LINE_MAX = 1022;
constexpr std::size_t LOGIN_FIELD_MAX = 127;
constexpr const char* FIELD_END = "|~";

std::array<unsigned char, DES_BLOCK> installation_key{};
bool key_loaded = false;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One block in ECB mode. Triple DES under three equal keys is single DES; that entry point is
// used because the single-DES one drags the library's error and start-up machinery into the
// program (about 85 pages relocated at every process start) for a block cipher of 8 bytes.
void des_block(DES_cblock& in, DES_cblock& out, DES_key_schedule& ks, int direction) {
    DES_ecb3_encrypt(&in, &out, &ks, &ks, &ks, direction);
}

void schedule(DES_key_schedule& ks) {
    DES_cblock k;
    std::memcpy(k, installation_key.data(), DES_BLOCK);
    DES_set_key_unchecked(&k, &ks);
}

}  // namespace

void cookie_set_key(const unsigned char key[8]) {
    std::memcpy(installation_key.data(), key, DES_BLOCK);
    key_loaded = true;
}

int cookie_init(int* key, std::string_view home, std::string* why) {
    std::string path(home);
    if (!path.empty() && path.back() != '/') path += '/';
    path += KEY_FILE;
    // Read through stdio: a C++ stream here would set up the stream locale machinery at every
    // process start for one line of 16 digits.
    File in(path, "rb");
    std::string text;
    bool ok = static_cast<bool>(in);
    if (ok) {
        read_line(in, text, LOGIN_LINE_MAX);
        ok = !std::ferror(in.get());
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    ok = ok && text.size() == KEY_HEX_DIGITS;
    std::array<unsigned char, DES_BLOCK> k{};
    for (std::size_t i = 0; ok && i < DES_BLOCK; ++i) {
        int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) ok = false;
        else k[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    if (!ok) {
        if (why) *why = "Error: the installation key file " + path +
                        " is missing or is not 16 hexadecimal digits, driver terminated";
        return -1;
    }
    cookie_set_key(k.data());
    if (key) *key = 1;
    return 0;
}

int cookie_term(int* key) {
    if (key) *key = 0;
    return 0;
}

void encrypt2(std::string_view plain, std::string& out) {
    out.clear();
    if (plain.empty()) return;
    std::string block(plain);
    if (block.size() % DES_BLOCK != 0) block.append(DES_BLOCK - block.size() % DES_BLOCK, ' ');
    DES_key_schedule ks;
    schedule(ks);
    static const char digits[] = "0123456789ABCDEF";
    out.reserve(block.size() * 2);
    for (std::size_t i = 0; i < block.size(); i += DES_BLOCK) {
        DES_cblock in, enc;
        std::memcpy(in, block.data() + i, DES_BLOCK);
        des_block(in, enc, ks, DES_ENCRYPT);
        for (unsigned char b : enc) {
            out += digits[b >> 4];
            out += digits[b & 0xf];
        }
    }
}

void decrypt(std::string_view coded, std::string& out) {
    out.clear();
    if (coded.size() % 2 != 0) return;
    DES_key_schedule ks;
    schedule(ks);
    std::size_t groups = coded.size() / (2 * DES_BLOCK);
    for (std::size_t g = 0; g < groups; ++g) {
        DES_cblock in, dec;
        for (std::size_t j = 0; j < DES_BLOCK; ++j) {
            // A character that is not a hexadecimal digit counts as 0: such texts decode to
            // meaningless bytes, which the database then refuses.
            int hi = hex_value(coded[g * 16 + 2 * j]), lo = hex_value(coded[g * 16 + 2 * j + 1]);
            in[j] = static_cast<unsigned char>((hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo));
        }
        des_block(in, dec, ks, DES_DECRYPT);
        out.append(reinterpret_cast<const char*>(dec), DES_BLOCK);
    }
    while (out.size() > 1 && out.back() == ' ') out.pop_back();
}

int cookie_create(int, std::string_view plain, std::string& out) {
    encrypt2(plain, out);
    return 0;
}

int cookie_decode(int, std::string& out, const char* coded) {
    if (coded == nullptr) return -1;
    decrypt(coded, out);
    return 0;
}

std::string decode(int, std::string_view coded) {
    std::string out;
    decrypt(coded, out);
    return out;
}

int decodelogin(INPUT* pinput, std::string_view home, std::string& out) {
    std::string path(home);
    if (!path.empty() && path.back() != '/') path += '/';
    path += STORED_LOGIN_FILE;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reply(sqformat(pinput, "SQ0700", msg_args(path)) + "\n");
        return -1;
    }
    std::string line;
    std::getline(in, line);
    if (line.size() > LOGIN_LINE_MAX) line.resize(LOGIN_LINE_MAX);
    auto cr = line.find('\r');
    if (cr != std::string::npos) line.resize(cr);
    std::string plain;
    decrypt(line, plain);
    std::string fields[3];
    std::size_t pos = 0;
    for (auto& f : fields) {
        auto end = plain.find(FIELD_END, pos);
        if (end == std::string::npos) {
            reply(std::string(sqgetmsg(pinput, "SQ0701", 0)) + "\n");
            return -1;
        }
        f = plain.substr(pos, std::min(end - pos, LOGIN_FIELD_MAX));
        pos = end + 2;
    }
    out = fields[0] + "/" + fields[1];
    if (!fields[2].empty()) out += "@" + fields[2];
    return 0;
}

int encode_pwd(INPUT* pinput, std::string_view coded_password) {
    std::string plain;
    decrypt(coded_password, plain);
    encrypt2(plain, pinput->encoded_password);
    return 0;
}
