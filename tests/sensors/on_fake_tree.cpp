// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a command on one of the tests' fake machines: the tree mounted over /sys/class and the
// sensors configuration in a private mount namespace, removed when the command ends.
// Usage: on_fake_tree big-desktop|laptop|it87 COMMAND [ARGUMENT...]   (needs root)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "hwmon_trees/FakeHwmonTree.h"

namespace {

volatile pid_t g_child = 0;

// SIGTERM, SIGINT and SIGHUP go on to the command, which ends as it ends on them itself; the
// tree is removed once it has.
void Forward(int signal) {
  if (g_child > 0) ::kill(g_child, signal);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace hwmon::testing;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s big-desktop|laptop|it87 COMMAND [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  FakeHwmonTree tree;
  const std::string_view machine = argv[1];
  if (machine == "big-desktop") {
    AddBigDesktop(tree);
  } else if (machine == "laptop") {
    AddLaptop(tree);
  } else if (machine == "it87") {
    AddIt87WithCoretemp(tree);
  } else {
    std::fprintf(stderr, "%s: unknown machine %s\n", argv[0], argv[1]);
    return 2;
  }
  if (auto why = tree.Mount()) {
    std::fprintf(stderr, "%s: %s\n", argv[0], why->c_str());
    return 2;
  }
  struct sigaction forward {};
  forward.sa_handler = Forward;
  ::sigemptyset(&forward.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &forward, nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &standard, nullptr);
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[2], std::strerror(errno));
    ::_exit(127);
  }
  g_child = child;
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
