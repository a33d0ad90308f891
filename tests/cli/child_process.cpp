/*
 * Starts the stovrane binary with posix_spawn, its standard output on a pipe and its standard
 * input and error either on pipes or on one pseudo-terminal, and moves data through non-blocking
 * descriptors. Write and CloseInput only queue work; Pump does the I/O in rounds of poll, writing
 * queued input and appending output to FOut and FErr until both outputs reach their end. WaitFor
 * and Finish drive Pump, and Finish also reaps the child, after which the destructor no longer
 * kills it. Descriptors closed here are set to -1, which poll skips and CloseFd ignores.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

extern char** environ;

namespace stovrane::test {

namespace {

void Check(bool Ok, const char* What) {
  // Reports the current errno, so it must be called right after the failing call.
  if (!Ok) throw std::runtime_error(std::string(What) + ": " + std::strerror(errno));
}

// Both ends are close-on-exec, so the child keeps only the copies dup2 puts on its standard
// descriptors.
void MakePipe(int (&Ends)[2]) { Check(pipe2(Ends, O_CLOEXEC) == 0, "pipe2"); }

void SetNonBlocking(int Fd) { fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK); }

// Our environment with Additions put in place of entries of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& Additions) {
  std::vector<std::string> Entries;
  for (char** Entry = environ; *Entry != nullptr; ++Entry) {
    const std::string Text = *Entry;
    // The name keeps its '=', so an addition for PATH does not also replace an entry named PATHX.
    const std::string Name = Text.substr(0, Text.find('=') + 1);
    bool Replaced = false;
    for (const std::string& Addition : Additions) Replaced = Replaced || Addition.rfind(Name, 0) == 0;
    if (!Replaced) Entries.push_back(Text);
  }
  Entries.insert(Entries.end(), Additions.begin(), Additions.end());
  return Entries;
}

std::vector<char*> PointerList(std::vector<std::string>& Texts) {
  std::vector<char*> Pointers;
  // The pointers point into Texts, which must outlive the list unchanged; the final null ends the
  // array as argv and envp require.
  for (std::string& Text : Texts) Pointers.push_back(Text.data());
  Pointers.push_back(nullptr);
  return Pointers;
}

void CloseFd(int& Fd) {
  if (Fd >= 0) close(Fd);
  Fd = -1;
}

}  // namespace

TChildProcess::TChildProcess(const TChildOptions& Options) : FTerminal(Options.Terminal) {
  // A child that stops reading its input must not end the test runner.
  signal(SIGPIPE, SIG_IGN);
  int Input[2];
  int Output[2];
  int Error[2];
  MakePipe(Output);
  // With a terminal the slave becomes the child's standard input and error, and we hold the master
  // for both, writing input to it and reading error from it.
  if (FTerminal) {
    int Master = -1;
    int Slave = -1;
    Check(openpty(&Master, &Slave, nullptr, nullptr, nullptr) == 0, "openpty");
    fcntl(Master, F_SETFD, FD_CLOEXEC);
    fcntl(Slave, F_SETFD, FD_CLOEXEC);
    Input[0] = Slave;
    Input[1] = Master;
    Error[0] = Master;
    Error[1] = Slave;
  } else {
    MakePipe(Input);
    MakePipe(Error);
  }

  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  // The copies dup2 makes on the standard descriptors are not close-on-exec, so they survive the
  // exec while the originals do not.
  posix_spawn_file_actions_adddup2(&Actions, Input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&Actions, Output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&Actions, Error[1], STDERR_FILENO);
  if (!Options.WorkingDir.empty()) posix_spawn_file_actions_addchdir_np(&Actions, Options.WorkingDir.c_str());
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  // A session of its own: no controlling terminal, so only what we hand
  // over can answer a question; default signal handling.
  sigset_t Defaults;
  sigemptyset(&Defaults);
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&Defaults, Signal);
  // SIGPIPE, ignored above, would stay ignored across exec; resetting these signals to their
  // default gives the child normal handling of them.
  posix_spawnattr_setsigdefault(&Attributes, &Defaults);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> Arguments = {STOVRANE_BINARY};
  // As root, setpriv starts the binary under another user and group with no supplementary groups,
  // so file permissions take effect.
  if (Options.Unprivileged && geteuid() == 0)
    Arguments = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", STOVRANE_BINARY};
  Arguments.insert(Arguments.end(), Options.Arguments.begin(), Options.Arguments.end());
  std::vector<std::string> Environment = ChildEnvironment(Options.Environment);
  // posix_spawn returns its error number instead of setting errno, hence strerror(Spawned) below.
  const int Spawned = posix_spawn(&FPid, Arguments[0].c_str(), &Actions, &Attributes, PointerList(Arguments).data(),
                                  PointerList(Environment).data());
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attributes);
  if (Spawned != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(Spawned));

  // Our ends stay open; the child's ends are its own now. With a terminal
  // the slave is both child ends, and the master serves both directions.
  close(Input[0]);
  close(Output[1]);
  // With a terminal Error[1] is the slave, already closed as Input[0].
  if (!FTerminal) close(Error[1]);
  // With a terminal FIn is a duplicate of the master, so input and error can be closed
  // independently.
  FIn = FTerminal ? dup(Input[1]) : Input[1];
  FOutFd = Output[0];
  FErrFd = Error[0];
  for (int Fd : {FIn, FOutFd, FErrFd}) SetNonBlocking(Fd);
}

TChildProcess::~TChildProcess() {
  if (FPid > 0) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  CloseFd(FIn);
  CloseFd(FOutFd);
  CloseFd(FErrFd);
}

void TChildProcess::Write(const std::string& Bytes) { FPending += Bytes; }

void TChildProcess::CloseInput() { FCloseInput = true; }

void TChildProcess::Signal(int Number) { kill(FPid, Number); }

bool TChildProcess::Pump(int TimeoutMs) {
  // Input is closed only after the queue drains; with a terminal it stays open until the
  // destructor.
  if (FPending.empty() && FCloseInput && !FTerminal) CloseFd(FIn);
  // A negative descriptor makes poll skip its entry, so input is watched only while bytes are
  // pending and closed outputs are left out.
  pollfd Waits[3] = {{FOutFd, POLLIN, 0}, {FErrFd, POLLIN, 0}, {FPending.empty() ? -1 : FIn, POLLOUT, 0}};
  if (FOutFd < 0 && FErrFd < 0) return false;
  if (poll(Waits, 3, TimeoutMs) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
  // POLLERR and POLLHUP also lead to a write, so a closed reader shows up as EPIPE from write,
  // which ignoring SIGPIPE allows.
  if (Waits[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
    const ssize_t Count = write(FIn, FPending.data(), FPending.size());
    // A partial write removes only the bytes written; the rest wait for the next round.
    if (Count > 0) FPending.erase(0, static_cast<std::size_t>(Count));
    if (Count < 0 && errno == EPIPE) FPending.clear();  // the child stopped reading
  }
  int* Fds[2] = {&FOutFd, &FErrFd};
  std::string* Sinks[2] = {&FOut, &FErr};
  for (int Index = 0; Index < 2; ++Index) {
    if (!(Waits[Index].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char Buffer[65536];
    // A read of 0, or any error but EAGAIN, marks that output finished.
    const ssize_t Count = read(*Fds[Index], Buffer, sizeof Buffer);
    if (Count > 0)
      Sinks[Index]->append(Buffer, static_cast<std::size_t>(Count));
    else if (Count == 0 || errno != EAGAIN)
      CloseFd(*Fds[Index]);  // end of output (a terminal reports EIO once the child is gone)
  }
  return FOutFd >= 0 || FErrFd >= 0;
}

bool TChildProcess::WaitFor(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  while (!Condition()) {
    // The condition is checked once more at the deadline or at the end of output, so a match made
    // by the last round still counts; each round waits at most 50 ms.
    if (std::chrono::steady_clock::now() >= Deadline || !Pump(50)) return Condition();
  }
  return true;
}

TProgramResult TChildProcess::Finish() {
  CloseInput();
  // Output must end within 120 seconds after input is closed, else Finish throws and the
  // destructor kills the child.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Pump(50)) {
    if (std::chrono::steady_clock::now() >= Deadline) throw std::runtime_error("the program did not end in time");
  }
  int Status = 0;
  waitpid(FPid, &Status, 0);
  // Clearing FPid keeps the destructor from killing or waiting for a process already reaped.
  FPid = -1;
  TProgramResult Result;
  Result.ExitStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  Result.Out = FOut;
  Result.Err = FErr;
  return Result;
}

TProgramResult RunProgram(const TChildOptions& Options, const std::string& Input) {
  TChildProcess Child(Options);
  // All of Input is queued before Finish closes standard input.
  Child.Write(Input);
  return Child.Finish();
}

}  // namespace stovrane::test
