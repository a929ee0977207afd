/*
 * Checks a downloaded installer's signature and puts it on disk as an executable file.
 * save_verified_installer fills a temporary file in the target folder, runs verify_installer again
 * on the bytes read back, and renames the file last, so the final name never shows a half-written
 * installer. TempFile cleans up on an early return.
 */
#include "update/install.h"

#include "update/notes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update {
namespace {

std::string errno_text() {
    return std::strerror(errno);
}

// Closes the descriptor and removes the temporary file unless it was renamed into place.
struct TempFile {
    int fd = -1;
    std::filesystem::path path;
    bool kept = false;
    ~TempFile() {
        if (fd >= 0)
            close(fd);
        if (!kept && !path.empty())
            unlink(path.c_str());
    }
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

bool read_back(int fd, std::size_t size, std::string& out) {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        // pread counts from the file's start, so the position left by the writes doesn't matter. A
        // result of 0 means the file is shorter than expected.
        ssize_t got = pread(fd, out.data() + done, size - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

} // namespace

bool verify_installer(std::string_view bytes, const UpdateItem& item, std::string_view public_key_base64) {
    if (item.length != 0 && item.length != bytes.size())
        return false;
    auto signature = base64_decode(item.signature.value_or(""));
    auto key = base64_decode(public_key_base64);
    if (!signature || !key)
        return false;
    // libsodium gets bare pointers without sizes for these two, so both lengths must be exact
    // before the call.
    if (signature->size() != crypto_sign_BYTES || key->size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    if (sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                       reinterpret_cast<const unsigned char*>(key->data())) == 0;
}

std::string installer_file_name(std::string_view short_version) {
    std::string version;
    for (char c : short_version) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 stays whole: "1.5/2" becomes "1.5_2".
        bool unsafe = byte < 0x20 || byte == 0x7F || std::strchr("\\/:*?<>|\"", c) != nullptr;
        version += unsafe ? '_' : c;
    }
    return "Quillon " + version + " Setup.run";
}

std::expected<std::filesystem::path, std::string>
save_verified_installer(std::string_view bytes, const UpdateItem& item, std::string_view public_key_base64,
                        const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::filesystem::path target = folder / installer_file_name(item.short_version);

    TempFile temp;
    for (int attempt = 0; attempt < 100 && temp.fd < 0; ++attempt) {
        temp.path = folder / (".download-" + std::to_string(getpid()) + "-" + std::to_string(attempt));
        temp.fd = open(temp.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // A taken name moves on to the next number; another error ends the loop and is reported.
        if (temp.fd < 0 && errno != EEXIST)
            break;
    }
    if (temp.fd < 0) {
        // The last name tried belongs to another file or to none, so the destructor must not
        // unlink it.
        temp.path.clear();
        return std::unexpected(errno_text());
    }
    if (!write_all(temp.fd, bytes) || fsync(temp.fd) != 0)
        return std::unexpected(errno_text());
    std::string written;
    if (!read_back(temp.fd, bytes.size(), written) || !verify_installer(written, item, public_key_base64))
        return std::unexpected(std::string("the written file isn't the signed installer"));
    if (fchmod(temp.fd, 0700) != 0)
        return std::unexpected(errno_text());
    // Within one folder the rename happens in one step and replaces an older file of that name.
    // The mode is set before it, so the final name is executable from the start.
    if (std::rename(temp.path.c_str(), target.c_str()) != 0)
        return std::unexpected(errno_text());
    temp.kept = true;
    // The descriptor closes on return, before the caller starts the file; Linux refuses to execute
    // a file open for writing.
    return target;
}

} // namespace update
