// The POSIX adapter pieces that the supervisor tests do not reach.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include "posix_os.hpp"

namespace velarin {
namespace {

TEST(PosixOs, ContextThreadGetsTheStackItAskedFor) {
    PosixOs os;
    std::size_t stack = 0;
    // The lambda runs on the new thread, so pthread_self() names that thread and not the test's.
    // `stack` is read right after the call, which works only if the call returns once the lambda
    // has ended.
    auto ran = os.run_on_thread_with_stack(std::size_t{8} * 1024 * 1024, [&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    });
    ASSERT_TRUE(ran.ok());
    EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(PosixOs, DataFolderFollowsXdgThenHome) {
    PosixOs os;
    const char* saved_xdg = getenv("XDG_DATA_HOME");
    const char* saved_home = getenv("HOME");
    // Later setenv calls may overwrite the text getenv pointed to, so the values are copied first;
    // afterwards the pointers only tell whether a variable was set.
    std::string xdg = saved_xdg ? saved_xdg : "";
    std::string home = saved_home ? saved_home : "";

    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(os.local_data_folder(), std::filesystem::path("/srv/data"));
    setenv("XDG_DATA_HOME", "relative/data", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(os.local_data_folder(), std::filesystem::path("/home/someone/.local/share"));
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(os.local_data_folder(), std::nullopt);

    // A variable that was unset at the start needs no step here, since both are unset by now.
    if (saved_xdg) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    if (saved_home) setenv("HOME", home.c_str(), 1);
}

TEST(PosixOs, ResourceFolderIsTheExecutableFolder) {
    PosixOs os;
    auto folder = os.resource_folder();
    ASSERT_TRUE(folder.ok());
    // Holds only while the test program itself is called native_tests.
    EXPECT_TRUE(std::filesystem::exists(folder.value() / "native_tests"));
}

TEST(PosixOs, SystemErrorTexts) { EXPECT_EQ(system_error_text(2), "No such file or directory (os error 2)"); }

}  // namespace
}  // namespace velarin
