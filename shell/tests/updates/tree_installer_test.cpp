// The Linux installer on real folders: a release tree is unpacked beside the running one, its program asked for
// its version, "current" switched and older trees removed; layouts it cannot switch, hostile or broken archives and
// programs that do not start change nothing.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "read_file.hpp"
#include "tree_installer.hpp"

namespace velarin {
namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::string content;  // a file's bytes
    mode_t type;          // AE_IFREG, AE_IFDIR, AE_IFLNK; a hard link when `link` is set on a file
    std::string link;     // symbolic or hard link target
    int mode;
};

Entry file(std::string name, std::string content, int mode = 0755) {
    return {std::move(name), std::move(content), AE_IFREG, "", mode};
}
Entry folder(std::string name) { return {std::move(name), "", AE_IFDIR, "", 0755}; }
Entry symbolic_link(std::string name, std::string target) {
    return {std::move(name), "", AE_IFLNK, std::move(target), 0777};
}
Entry hard_link(std::string name, std::string target) {
    return {std::move(name), "", AE_IFREG, std::move(target), 0644};
}

void write_archive(const fs::path& path, const std::vector<Entry>& entries) {
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.mode);
        if (e.type == AE_IFLNK) {
            archive_entry_set_symlink(entry, e.link.c_str());
        } else if (e.type == AE_IFREG && !e.link.empty()) {
            archive_entry_set_hardlink(entry, e.link.c_str());
        } else if (e.type == AE_IFREG) {
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG && e.link.empty()) archive_write_data(writer, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

using test_files::read_file;

const std::vector<Entry> good_release = {
    file("velarin", "#!/bin/sh\necho 0.2.0\n"),
    folder("desktop-service"),
    file("desktop-service/velarin-hud-service", "new service"),
};

class TreeInstallerTest : public ::testing::Test {
protected:
    TreeInstallerTest() {
        fs::create_directories(running_ / "desktop-service");
        std::ofstream(running_ / "velarin") << "old";
        fs::create_directory_symlink("velarin-0.1.1", root_ / "current");
    }
    ~TreeInstallerTest() override { fs::remove_all(folder_); }

    Result<void> install(const std::vector<Entry>& entries) {
        auto path = installer_.download_path("0.2.0");
        if (!path) return fail(path.error());
        write_archive(path.value(), entries);
        return installer_.install(path.value(), "0.2.0");
    }
    // Only the running tree, the link to it and the download folder: nothing unpacked, nothing outside.
    void expect_unchanged() {
        EXPECT_EQ(fs::read_symlink(root_ / "current"), "velarin-0.1.1");
        for (const auto& entry : fs::directory_iterator(root_)) {
            const auto name = entry.path().filename().string();
            EXPECT_TRUE(name == "current" || name == "velarin-0.1.1" || name == ".updates") << name;
        }
        for (const auto& entry : fs::directory_iterator(folder_)) {
            EXPECT_EQ(entry.path().filename(), "install");
        }
        EXPECT_EQ(read_file(running_ / "velarin"), "old");
    }

    static fs::path make_folder() {
        std::string pattern = (fs::temp_directory_path() / "velarin-tree-XXXXXX").string();
        return mkdtemp(pattern.data());
    }

    fs::path folder_ = make_folder();
    fs::path root_ = folder_ / "install";
    fs::path running_ = root_ / "velarin-0.1.1";
    std::vector<fs::path> restarts_;
    TreeInstaller installer_{running_, [this](const fs::path& program) { restarts_.push_back(program); }};
};

TEST_F(TreeInstallerTest, SwitchesToTheUnpackedTree) {
    ASSERT_TRUE(install(good_release).ok());
    EXPECT_EQ(fs::read_symlink(root_ / "current"), "velarin-0.2.0");
    EXPECT_EQ(read_file(root_ / "current" / "velarin"), "#!/bin/sh\necho 0.2.0\n");
    EXPECT_EQ(read_file(root_ / "current" / "desktop-service" / "velarin-hud-service"), "new service");
    EXPECT_EQ(read_file(running_ / "velarin"), "old");
}

TEST_F(TreeInstallerTest, KeepsThePreviousTreeAndRemovesOlderOnesThenHandsOver) {
    fs::create_directories(root_ / "velarin-0.0.9" / "desktop-service");
    fs::create_directories(root_ / "velarin-0.1.0");
    std::ofstream(root_ / "notes.txt") << "mine";
    ASSERT_TRUE(install(good_release).ok());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".updates", "current", "notes.txt", "velarin-0.1.1", "velarin-0.2.0"}));
    EXPECT_TRUE(restarts_.empty());
    installer_.hand_over();
    EXPECT_EQ(restarts_, (std::vector<fs::path>{root_ / "current" / "velarin"}));
}

TEST_F(TreeInstallerTest, AProgramThatDoesNotAnswerItsVersionNeverBecomesCurrent) {
    const std::pair<const char*, const char*> programs[] = {
        {"fails", "#!/bin/sh\nexit 3\n"},
        {"another version", "#!/bin/sh\necho 0.3.0\n"},
        {"more than its version", "#!/bin/sh\necho 0.2.0; echo ready\n"},
        {"cannot be run",
         "\x7f"
         "ELF broken"},
    };
    for (const auto& [name, program] : programs) {
        SCOPED_TRACE(name);
        auto installed = install({file("velarin", program), folder("desktop-service")});
        ASSERT_FALSE(installed.ok());
        EXPECT_EQ(installed.error(), new_version_cannot_start_text);
        expect_unchanged();
    }
}

TEST_F(TreeInstallerTest, LeftoversOfAnInterruptedInstallAreReplaced) {
    // a crash after unpacking but before the switch left these; "current" still names the old tree
    fs::create_directories(root_ / ".incoming-abc123" / "half");
    fs::create_directories(root_ / "velarin-0.2.0");
    std::ofstream(root_ / "velarin-0.2.0" / "stale") << "x";
    fs::create_symlink("velarin-0.2.0", root_ / ".current-next");

    ASSERT_TRUE(install(good_release).ok());
    EXPECT_EQ(fs::read_symlink(root_ / "current"), "velarin-0.2.0");
    EXPECT_FALSE(fs::exists(root_ / "velarin-0.2.0" / "stale"));
    EXPECT_FALSE(fs::exists(root_ / ".incoming-abc123"));
    EXPECT_FALSE(fs::is_symlink(root_ / ".current-next"));
}

TEST_F(TreeInstallerTest, HostileOrBrokenArchivesChangeNothing) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::string text_start;
    };
    const std::string failure = "Impossible d'installer la mise à jour (";
    const Case cases[] = {
        {"parent folder", {file("velarin", "x"), file("../escaped", "x")}, failure},
        {"absolute path", {file("velarin", "x"), file((folder_ / "escaped").string(), "x")}, failure},
        {"through a symbolic link",
         {file("velarin", "x"), symbolic_link("out", folder_.string()), file("out/escaped", "x")},
         failure},
        {"hard link outside", {file("velarin", "x"), hard_link("linked", "../../escaped-target")}, failure},
        {"no program", {folder("desktop-service")}, std::string(archive_without_program_text)},
        {"program not executable", {file("velarin", "x", 0644)}, std::string(archive_without_program_text)},
    };
    std::ofstream(folder_ / "escaped-target") << "keep";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto installed = install(c.entries);
        ASSERT_FALSE(installed.ok());
        EXPECT_EQ(installed.error().rfind(c.text_start, 0), 0u) << installed.error();
        fs::remove(folder_ / "escaped-target");
        expect_unchanged();
        std::ofstream(folder_ / "escaped-target") << "keep";
    }
    fs::remove(folder_ / "escaped-target");

    auto path = installer_.download_path("0.2.0");
    ASSERT_TRUE(path.ok());
    std::ofstream(path.value()) << "not a gzip archive";
    auto installed = installer_.install(path.value(), "0.2.0");
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().rfind(failure, 0), 0u) << installed.error();
    expect_unchanged();
}

TEST_F(TreeInstallerTest, RefusesLayoutsItCannotSwitch) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no link", [&] { fs::remove(root_ / "current"); }},
        {"link to another tree",
         [&] {
             fs::create_directories(root_ / "velarin-0.0.9");
             fs::remove(root_ / "current");
             fs::create_directory_symlink("velarin-0.0.9", root_ / "current");
         }},
        {"a folder, not a link",
         [&] {
             fs::remove(root_ / "current");
             fs::create_directories(root_ / "current");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto path = installer_.download_path("0.2.0");
        ASSERT_FALSE(path.ok());
        EXPECT_EQ(path.error(), not_updatable_text);
        EXPECT_FALSE(fs::exists(root_ / ".updates"));
        auto installed = installer_.install(folder_ / "any.tar.gz", "0.2.0");
        ASSERT_FALSE(installed.ok());
        EXPECT_EQ(installed.error(), not_updatable_text);
        EXPECT_FALSE(fs::exists(root_ / "velarin-0.2.0"));
        fs::remove_all(root_ / "current");
        fs::remove_all(root_ / "velarin-0.0.9");
        fs::create_directory_symlink("velarin-0.1.1", root_ / "current");
    }
}

}  // namespace
}  // namespace velarin
