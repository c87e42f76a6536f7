// The mail sender of the engine, installed as quormail and postie. It prints nothing on
// success and one line beginning "error:" on failure, with a non-zero exit status.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "mail_message.h"

namespace {

constexpr std::string_view FILE_SINK = "file:";
// The transfer limit covers the whole operation, connecting included, so these 30 seconds are part
// of the 120 and not added to them.
constexpr long CONNECT_TIMEOUT_SECONDS = 30;
constexpr long TRANSFER_TIMEOUT_SECONDS = 120;

// Returns the exit status itself, so a caller can report and leave in one statement, and main
// passes the value on.
int fail(const std::string& reason) {
    std::printf("error: %s\n", reason.c_str());
    std::fflush(stdout);
    return 1;
}

// Joins time, process id and 64 random bits before the host name, so two messages sent in the same
// second still get different ids.
std::string message_id(std::time_t when) {
    char host[256] = "localhost";
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') std::strcpy(host, "localhost");
    // gethostname need not terminate a name it had to cut, so the last byte is set here.
    host[sizeof host - 1] = '\0';
    std::random_device device;
    const unsigned long long salt = (static_cast<unsigned long long>(device()) << 32) | device();
    // Large enough: the parts take at most 20, 11, 16 and 255 characters, plus three separators.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%lld.%d.%llx@%s", static_cast<long long>(when), static_cast<int>(::getpid()),
                  salt, host);
    return buffer;
}

// Appends the message to an mbox file under an exclusive lock.
int append_mbox(const std::string& path, const MailRequest& request, std::time_t when, const std::string& message) {
    // Mode 0600 applies only when the file is created; an existing mbox keeps its own.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
    // Waits until other holders of the lock are done, so entries from senders that use this lock
    // do not mix. Closing the descriptor releases it.
    if (::flock(fd, LOCK_EX) != 0) {
        // Saved first, because close may change errno before the reason is printed.
        const int e = errno;
        ::close(fd);
        return fail("cannot lock " + path + ": " + std::strerror(e));
    }
    const std::string entry = mbox_entry(request, when, message);
    std::size_t done = 0;
    // write may accept only part of the entry, so the loop goes on from the count done; a call
    // interrupted before writing is simply repeated.
    while (done < entry.size()) {
        const ssize_t n = ::write(fd, entry.data() + done, entry.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = errno;
            ::close(fd);
            return fail("cannot write " + path + ": " + std::strerror(e));
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts as well.
    if (::close(fd) != 0) return fail("cannot write " + path + ": " + std::strerror(errno));
    return 0;
}

// The read position in a message that it does not own; the string must outlive the transfer.
struct Upload {
    const std::string* data;
    std::size_t at = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
    Upload* u = static_cast<Upload*>(user);
    const std::size_t room = size * count;
    // Returning 0 tells libcurl that the message is complete. With room for 600 bytes, a message
    // of 1000 goes out as 600, 400 and then 0.
    const std::size_t n = std::min(room, u->data->size() - u->at);
    std::memcpy(buffer, u->data->data() + u->at, n);
    u->at += n;
    return n;
}

int send_smtp(const MailRequest& request, const std::string& message) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return fail("cannot start the mail library");
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return fail("cannot start the mail library");
    const std::string url = "smtp://" + request.host;
    char errors[CURL_ERROR_SIZE] = "";
    curl_slist* recipients = nullptr;
    // libcurl copies each address into the list, but the list itself is only referenced by the
    // handle, so it is freed after the transfer.
    for (const std::string& r : mail_recipients(request.to)) recipients = curl_slist_append(recipients, r.c_str());
    Upload upload{&message};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, request.from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // With recipients set, this makes libcurl send a mail, drawing its text from read_upload.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT_SECONDS);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, TRANSFER_TIMEOUT_SECONDS);
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    // The error buffer is a local array and still readable after the cleanup; libcurl's general
    // text for the code stands in when it is empty.
    if (rc != CURLE_OK)
        return fail("delivery to " + request.host + " failed: " + (errors[0] != '\0' ? errors : curl_easy_strerror(rc)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    MailRequest request;
    std::string error;
    if (!parse_mail_arguments(args, request, error)) return fail(error);
    // One time serves the Date field, the message id and the mbox separator, so they agree.
    const std::time_t now = std::time(nullptr);
    const std::string message = build_message(request, now, message_id(now));
    if (request.host.rfind(FILE_SINK, 0) == 0) {
        const std::string path = request.host.substr(FILE_SINK.size());
        if (path.empty()) return fail("no mbox file named after file:");
        return append_mbox(path, request, now, message);
    }
    return send_smtp(request, message);
}
