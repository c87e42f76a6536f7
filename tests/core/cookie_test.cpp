/*
 * Checks the DES coding of stored credentials, from single blocks up to the login file. Coded text
 * is hexadecimal, and the key is state shared by the codec calls: a test sets it with use_key or
 * loads it with cookie_init before anything is coded. Later tests use temporary home directories
 * to check the key file, the stored login and the messages for bad input.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/cookie.h"
#include "core/input.h"
#include "core/sqmsg.h"
#include "home_fixture.h"

namespace {

// Takes 16 hexadecimal digits, two for each key byte: with "0123..." the second round reads "23"
// and stores 0x23. The key stays in force until another one is set.
void use_key(const char* hex16) {
    unsigned char k[8];
    for (int i = 0; i < 8; ++i) k[i] = static_cast<unsigned char>(std::stoi(std::string(hex16 + 2 * i, 2), nullptr, 16));
    cookie_set_key(k);
}

std::string bytes(const char* hex) {
    std::string out;
    // Checking both digits keeps the loop within the text and skips an odd last digit.
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return out;
}

}  // namespace

// Published DES-ECB known answers (FIPS 81 appendix and the classic worked example).
TEST(CredentialCodec, KnownAnswers) {
    // The second row is three blocks long and starts with the same 16 digits as the first, because
    // ECB codes each block on its own.
    struct Case {
        const char* key;
        std::string plain;
        const char* coded;
    } cases[] = {
        {"0123456789ABCDEF", "Now is t", "3FA40E8A984D4815"},
        {"0123456789ABCDEF", "Now is the time for all ", "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53"},
        {"133457799BBCDFF1", bytes("0123456789ABCDEF"), "85E813540F0AB405"},
        {"0E329232EA6D0D73", bytes("8787878787878787"), "0000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coded);
        use_key(c.key);
        std::string out;
        EXPECT_EQ(cookie_create(0, c.plain, out), 0);
        EXPECT_EQ(out, c.coded);
        std::string back;
        EXPECT_EQ(cookie_decode(0, back, c.coded), 0);
        // At least one character is kept, even if it is a blank, matching the decoder's rule for a
        // lone blank.
        std::string trimmed = c.plain;  // decoding drops trailing blanks
        while (trimmed.size() > 1 && trimmed.back() == ' ') trimmed.pop_back();
        EXPECT_EQ(back, trimmed);
    }
}

TEST(CredentialCodec, PaddingAndDecodingRules) {
    use_key("0123456789ABCDEF");
    // Text is filled up to blocks of 8 bytes and each byte takes two digits, so 9 bytes become 16
    // and give 32 digits. Padding cannot be told from real trailing blanks, which is why those are
    // lost.
    struct Case {
        const char* name;
        std::string plain;
        std::size_t digits;
        std::string decoded;
    } cases[] = {
        {"16 bytes give 32 digits", "scott/tiger@orcl", 32, "scott/tiger@orcl"},
        {"3 bytes are padded to one block", "abc", 16, "abc"},
        {"9 bytes give two blocks", "123456789", 32, "123456789"},
        {"trailing blanks of a full block are lost", "abcdef  ", 16, "abcdef"},
        {"one blank stays one blank", " ", 16, " "},
        {"empty text", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string coded;
        encrypt2(c.plain, coded);
        EXPECT_EQ(coded.size(), c.digits);
        EXPECT_EQ(coded.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(decode(0, coded), c.decoded);
    }
    std::string upper;
    encrypt2("password", upper);
    // Coding writes upper case, but decoding must accept lower case too.
    std::string lower = upper;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(decode(0, lower), "password");
    EXPECT_EQ(decode(0, upper + "AB"), "password");  // digits after the last full group are ignored
    EXPECT_EQ(decode(0, upper.substr(1)), "");       // odd length
    std::string out = "untouched";
    EXPECT_EQ(cookie_decode(0, out, nullptr), -1);
}

TEST(CredentialCodec, InstallationKeyFile) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        int rc;
    } cases[] = {
        {"valid with line feed", "0123456789ABCDEF\n", 0},
        {"valid lower case without line feed", "0123456789abcdef", 0},
        {"missing", nullptr, -1},
        {"too short", "0123456789ABCDE\n", -1},
        {"too long", "0123456789ABCDEF0\n", -1},
        {"not hexadecimal", "0123456789ABCDEG\n", -1},
        {"empty", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        // Makes sure the missing-file row really has no file, whatever the fixture creates;
        // removing an absent file is no error.
        std::filesystem::remove(home.dir / "server/quorkey");
        if (c.content) home.write("server/quorkey", c.content);
        int key = 0;
        std::string why;
        EXPECT_EQ(cookie_init(&key, home.path(), &why), c.rc);
        // Coding a known text proves that the key from the file reached the codec, and that upper
        // and lower case digits give the same key.
        if (c.rc == 0) {
            EXPECT_EQ(key, 1);
            std::string coded;
            encrypt2("Now is t", coded);
            EXPECT_EQ(coded, "3FA40E8A984D4815");
        } else {
            // The reason has to name the key file, so that an installer knows where to look.
            EXPECT_NE(why.find("server/quorkey"), std::string::npos);
        }
    }
}

TEST(CredentialCodec, StoredLogin) {
    use_key("0123456789ABCDEF");
    // Each of the three parts must end in "|~". An empty third part drops the '@' as well, while a
    // missing last separator refuses the whole login.
    struct Case {
        const char* name;
        std::string plain;
        int rc;
        std::string login;
        std::string printed;
    } cases[] = {
        {"with connect string", "admin|~secret|~repo|~", 0, "admin/secret@repo", ""},
        {"empty connect string", "admin|~secret|~|~", 0, "admin/secret", ""},
        {"third separator missing", "admin|~secret|~repo", -1, "", "Error: QUOR-0701: Invalid User Information \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        std::string coded;
        encrypt2(c.plain, coded);
        // Only the first line counts, and its carriage return must not end up in the coded text.
        home.write("server/quorpw", coded + "\r\nsecond line\n");
        INPUT in;
        std::string out;
        testing::internal::CaptureStdout();
        EXPECT_EQ(decodelogin(&in, home.path(), out), c.rc);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        if (c.rc == 0) {
            EXPECT_EQ(out, c.login);
        }
    }
    // No login file is written to this home, so the message must give the full path that was
    // tried.
    TempHome home;
    INPUT in;
    std::string out;
    testing::internal::CaptureStdout();
    EXPECT_EQ(decodelogin(&in, home.path(), out), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: QUOR-0700: decodelogin: unable to open file " + home.path() + "/server/quorpw for read.\n");
}

TEST(CredentialCodec, EncodePasswordStoresFreshCodedText) {
    use_key("0123456789ABCDEF");
    INPUT in;
    // An earlier password must be replaced, not extended.
    in.encoded_password = "OLD";
    std::string coded;
    encrypt2("tiger", coded);
    // The argument is already coded text; it is stored as it is and not coded a second time.
    EXPECT_EQ(encode_pwd(&in, coded), 0);
    EXPECT_EQ(in.encoded_password, coded);
    EXPECT_EQ(decode(0, in.encoded_password), "tiger");
}
