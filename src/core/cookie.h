// The credential codec: DES-ECB with the installation key over blank-padded text, written as
// upper-case hexadecimal. Logins and passwords travel between the engine, its CGI scripts,
// the pages and the job scripts in this form.
#pragma once

#include <string>
#include <string_view>

#include "core/input.h"

inline constexpr const char* KEY_FILE = "server/quorkey";      // below the install home
inline constexpr const char* STORED_LOGIN_FILE = "server/quorpw";

// Loads the installation key from <home>/server/quorkey (16 hexadecimal digits, optionally
// followed by a line feed) and sets the handle. 0, or -1 with the reason in why.
int cookie_init(int* key, std::string_view home, std::string* why = nullptr);
int cookie_term(int* key);

// Sets the installation key directly (8 bytes).
void cookie_set_key(const unsigned char key[8]);

// The two directions of the codec.
void encrypt2(std::string_view plain, std::string& out);
void decrypt(std::string_view coded, std::string& out);

// Writes the coded text of plain into out; 0.
int cookie_create(int key, std::string_view plain, std::string& out);
// Writes the plain text of coded into out; -1 when coded is missing, else 0.
int cookie_decode(int key, std::string& out, const char* coded);
// The plain text of coded.
std::string decode(int key, std::string_view coded);

// Reads the stored login file and writes user/password[@connect] into out; 0 or -1
// (SQ0700 or SQ0701 printed).
int decodelogin(INPUT* pinput, std::string_view home, std::string& out);
// Stores a fresh coded text of the decoded password in encoded_password; 0.
int encode_pwd(INPUT* pinput, std::string_view coded_password);
