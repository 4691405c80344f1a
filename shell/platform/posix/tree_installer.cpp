/*
 * Installs a downloaded release as a new tree beside the running one and switches the "current"
 * link to it. install() unpacks into a temporary folder, flushes it to disk, renames it to its
 * version name, asks the new program for its version and then replaces the link by a rename. Up to
 * that last rename "current" still names the running tree, so a failure leaves the old version in
 * use. install_root() guards both download_path() and install() by checking this layout.
 * hand_over() starts what "current" names, so it belongs after a successful install().
 */
#include "tree_installer.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

namespace velarin {

namespace {

// Differs from the "velarin-" prefix of finished trees, so each cleanup below matches its own kind
// of folder.
constexpr std::string_view incoming_prefix = ".incoming-";

Error install_failure(const std::string& detail) {
    return fail("Impossible d'installer la mise à jour (" + detail + ").");
}

// Reads errno, so it must be called before any other call can change it.
Error system_failure(const char* what) { return install_failure(std::string(what) + " : " + std::strerror(errno)); }

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using ArchiveWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;

bool stays_inside(const std::filesystem::path& name) {
    if (name.empty() || name.is_absolute()) return false;
    // Compares whole components: "a/../b" is refused even though it would end up inside, while
    // "a/..b" passes.
    return std::none_of(name.begin(), name.end(), [](const auto& part) { return part == ".."; });
}

// Every entry lands under `into`: names and hard links leading out are refused here, writing through a symbolic
// link by libarchive (`into` itself holds none, being canonical).
Result<void> unpack(const std::filesystem::path& artifact, const std::filesystem::path& into) {
    ArchiveReader reader(archive_read_new(), &archive_read_free);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), artifact.c_str(), std::size_t{64} * 1024) != ARCHIVE_OK) {
        return install_failure(archive_error_string(reader.get()));
    }
    ArchiveWriter writer(archive_write_disk_new(), &archive_write_free);
    // Restoring permissions keeps the execute bit, which install() checks on the program
    // afterwards.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    for (;;) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // Warnings count as failures too: anything but a clean header or the end of the archive
        // stops the installation.
        if (status != ARCHIVE_OK) return install_failure(archive_error_string(reader.get()));
        const std::filesystem::path name = archive_entry_pathname(entry);
        if (!stays_inside(name)) return install_failure("chemin hors de l'archive : " + name.string());
        archive_entry_copy_pathname(entry, (into / name).c_str());
        // A hard link names another entry of the archive, so its target has to move under `into`
        // just as the entry's name did.
        if (const char* link = archive_entry_hardlink(entry)) {
            if (!stays_inside(link)) return install_failure(std::string("lien hors de l'archive : ") + link);
            archive_entry_copy_hardlink(entry, (into / link).c_str());
        }
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            return install_failure(archive_error_string(writer.get()));
        }
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        while ((status = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                return install_failure(archive_error_string(writer.get()));
            }
        }
        // The loop also stops on a read error; ARCHIVE_EOF alone means the entry's data was
        // complete.
        if (status != ARCHIVE_EOF) return install_failure(archive_error_string(reader.get()));
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            return install_failure(archive_error_string(writer.get()));
        }
    }
    // Closing applies postponed work such as folder times and permissions, so errors can still
    // appear here.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) return install_failure(archive_error_string(writer.get()));
    return {};
}

// Flushes the file system that holds the folder, then the folder's own entries.
Result<void> sync_folder(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return system_failure("ouverture du dossier");
    const bool synced = ::syncfs(descriptor) == 0 && ::fsync(descriptor) == 0;
    // close() may overwrite errno, which system_failure() reads below.
    const int saved = errno;
    ::close(descriptor);
    errno = saved;
    if (!synced) return system_failure("écriture sur le disque");
    return {};
}

void remove_leftovers(const std::filesystem::path& root) {
    std::error_code error;
    // With the error argument, a folder that cannot be opened gives an empty loop; cleaning up is
    // no condition for installing.
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        if (entry.path().filename().string().starts_with(incoming_prefix)) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }
}

// Removes every version's tree but the ones to keep.
void remove_other_trees(const std::filesystem::path& root, const std::string& keep_new, const std::string& keep_old) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("velarin-") || name == keep_new || name == keep_old) continue;
        // is_directory() follows links, so links are ruled out first and stay untouched.
        if (entry.is_symlink(error) || !entry.is_directory(error)) continue;
        std::filesystem::remove_all(entry.path(), error);
    }
}

// Runs "executable --version" and reads what it prints, within the limit; true when it prints exactly the version.
bool answers_version(const std::filesystem::path& executable, const std::string& version) {
    // Relies on main() answering "--version" before anything else starts. The same deadline covers
    // reading the output and waiting for the exit.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = executable.string();
    std::string flag = "--version";
    char* arguments[] = {program.data(), flag.data(), nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return false;
    }

    std::string printed;
    const auto deadline = std::chrono::steady_clock::now() + version_probe_limit;
    bool ended = false;
    // For version "1.2.0" the expected output is 6 bytes with the newline. At 6 bytes the loop
    // reads on to see the end; a seventh stops it with `ended` still false, and the program is
    // killed below.
    while (!ended && printed.size() <= version.size() + 1) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[256];
        const ssize_t got = ::read(out[0], buffer, sizeof(buffer));
        if (got <= 0) {
            // The end can be seen because the parent's copy of the write end was closed after the
            // spawn.
            ended = got == 0;
            if (got < 0 && errno == EINTR) continue;
            break;
        }
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    // a program that closed its output may still run: it too has until the deadline
    int status = 0;
    // Stays 0 when the output did not end in time, which leads straight to the kill below.
    pid_t waited = 0;
    while (ended && (waited = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (waited != child) {
        ::kill(child, SIGKILL);
        // Waits even after the kill, so that no zombie process remains.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && printed == version + "\n";
}

}  // namespace

Result<std::filesystem::path> TreeInstaller::install_root() const {
    std::error_code error;
    const auto root = running_tree_.parent_path();
    const auto current = root / "current";
    // Expects a link "current" beside the running tree that resolves to that tree. If 1.2.0 is
    // running and "current" already names velarin-1.3.0, the answer is a refusal.
    if (!std::filesystem::is_symlink(current, error)) return fail(std::string(not_updatable_text));
    const auto target = std::filesystem::canonical(current, error);
    // The second canonical() call overwrites `error`, so it is tested both before and after it.
    if (error || target != std::filesystem::canonical(running_tree_, error) || error) {
        return fail(std::string(not_updatable_text));
    }
    return root;
}

Result<std::filesystem::path> TreeInstaller::download_path(const std::string& version) {
    auto root = install_root();
    if (!root) return fail(root.error());
    const auto folder = root.value() / ".updates";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return install_failure(error.message());
    // Version 1.3.0 gives .updates/velarin-1.3.0.tar.gz under the root. The cleanups match neither
    // prefix in ".updates" and leave the folder alone.
    return folder / ("velarin-" + version + ".tar.gz");
}

Result<void> TreeInstaller::install(const std::filesystem::path& artifact, const std::string& version) {
    auto found_root = install_root();
    if (!found_root) return fail(found_root.error());
    const auto root = found_root.value();
    remove_leftovers(root);

    // mkdtemp replaces the X's in this string with a unique ending. The folder lies in the root so
    // that the later rename stays within one folder.
    std::string pattern = (root / (std::string(incoming_prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return system_failure("création du dossier");
    const std::filesystem::path incoming = pattern;
    // Serves the failures up to the rename below; after it, `incoming` no longer exists under this
    // name.
    auto discard = [&](Result<void> failure) {
        std::error_code ignored;
        std::filesystem::remove_all(incoming, ignored);
        return failure;
    };

    std::error_code error;
    const auto canonical_incoming = std::filesystem::canonical(incoming, error);
    if (error) return discard(install_failure(error.message()));
    if (auto unpacked = unpack(artifact, canonical_incoming); !unpacked) return discard(unpacked);
    if (::access((incoming / "velarin").c_str(), X_OK) != 0) {
        return discard(fail(std::string(archive_without_program_text)));
    }
    // The contents reach the disk before the tree gets its final name, so a power cut cannot leave
    // a complete-looking tree with missing data.
    if (auto synced = sync_folder(incoming); !synced) return discard(synced);

    // the version comes from a validated semantic version: no separator, no "..", safe as a folder name
    const std::string tree_name = "velarin-" + version;
    const auto tree = root / tree_name;
    // Installing the running version again would make the next line delete the running program. If
    // the tree does not exist yet, equivalent() sets an error and returns false, and the
    // installation goes on.
    if (std::filesystem::equivalent(tree, running_tree_, error)) return discard(fail(std::string(not_updatable_text)));
    std::filesystem::remove_all(tree, error);  // a tree left by an earlier attempt that never became current
    if (::rename(incoming.c_str(), tree.c_str()) != 0) return discard(system_failure("mise en place"));
    // a program that cannot start (or is another version) never becomes current
    if (!answers_version(tree / "velarin", version)) {
        std::filesystem::remove_all(tree, error);
        return fail(std::string(new_version_cannot_start_text));
    }

    const auto next_link = root / ".current-next";
    // An interrupted switch may have left this link behind, and symlink() fails on an existing
    // name.
    std::filesystem::remove(next_link, error);
    // The target is the bare name, such as velarin-1.3.0, so the link still works if the whole
    // root is moved.
    if (::symlink(tree_name.c_str(), next_link.c_str()) != 0) return system_failure("lien");
    if (auto synced = sync_folder(root); !synced) return synced;
    // rename() replaces the old link in one step: "current" names either the old tree or the new
    // one and is never absent.
    if (::rename(next_link.c_str(), (root / "current").c_str()) != 0) return system_failure("bascule");
    if (auto synced = sync_folder(root); !synced) return synced;
    // The running tree is kept because this process still runs from it. If its real name cannot be
    // found, nothing is removed.
    const auto running = std::filesystem::canonical(running_tree_, error);
    if (!error) remove_other_trees(root, tree_name, running.filename().string());
    return {};
}

void TreeInstaller::hand_over() { restart_(running_tree_.parent_path() / "current" / "velarin"); }

}  // namespace velarin
