// The tests' system needs on POSIX: programs run by fork and exec.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "os/os.h"
#include "support/system.h"
#include "support/testsupport.h"
#include "text/codepage.h"

namespace jumelor::test {

// A single iconv call converts the whole text; an encoding iconv does not know, or a failed
// conversion, throws.
std::string EncodeText(const std::string& utf8, const std::string& encoding) {
  iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open " + encoding);
  // One UTF-8 byte gives at most 4 output bytes (ASCII in UTF-32), and the 16 leave room for a
  // mark. The 4 bytes of "Zoé" get 32; UTF-32LE uses 12, outLeft ends at 20, and the string is cut
  // to 12.
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* o = out.data();
  std::size_t outLeft = out.size();
  std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv to " + encoding);
  out.resize(out.size() - outLeft);
  return out;
}

struct SaveBlocker::State {
  struct rlimit Old {};
  struct sigaction OldAction {};
};

// The path is not used: the limit covers every regular file the process writes, and programs it
// starts inherit it, until the destructor runs.
SaveBlocker::SaveBlocker(const std::string&) : state_(std::make_unique<State>()) {
  // Past the limit a write fails (EFBIG, even for root) instead of killing the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &state_->OldAction);
  getrlimit(RLIMIT_FSIZE, &state_->Old);
  struct rlimit small = state_->Old;
  // Only the soft limit drops. The hard one stays, so the destructor can raise the limit again
  // without privileges. Files of up to 64 bytes can still be written.
  small.rlim_cur = 64;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) ADD_FAILURE() << "cannot limit the file size";
}

SaveBlocker::~SaveBlocker() {
  // The limit goes back first, while SIGXFSZ is still ignored.
  setrlimit(RLIMIT_FSIZE, &state_->Old);
  sigaction(SIGXFSZ, &state_->OldAction, nullptr);
}

const char* SaveBlocker::Reason() const { return "fichier trop gros"; }

std::vector<std::string> ProgramLocales() {
  std::vector<std::string> out{"C.UTF-8"};
  for (const char* name : {"fr_FR.ISO-8859-15@euro", "fr_FR.ISO-8859-15", "fr_FR.ISO-8859-1", "fr_FR", "en_US.ISO-8859-1"}) {
    locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) continue;
    // Copied before freelocale, since the text belongs to the locale object.
    const std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    // The code set decides, not the name: plain fr_FR may stand for any encoding.
    if (codeset.find("8859") != std::string::npos) {
      out.push_back(name);
      break;
    }
  }
  return out;
}

std::string LocaleCodeset(const std::string& locale) {
  if (locale.empty()) return os::SystemCodeset();
  locale_t loc = newlocale(LC_ALL_MASK, locale.c_str(), static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";  // unknown: the C locale
  std::string codeset = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  return codeset;
}

std::vector<LocaleRun> UnderBothCodePages() {
  // Both statics are set up on the first call, the folder before the command that fills it. The
  // locale is compiled once per process and its folder stays until exit. When localedef fails,
  // each call reports it and gives the UTF-8 run alone.
  static TempDir own;
  static const bool made =
      std::system(("localedef -i fr_FR -f ISO-8859-15 '" + own.File("fr_FR.ISO-8859-15") + "' >/dev/null 2>&1").c_str()) == 0;
  std::vector<LocaleRun> out{{"C.UTF-8", ""}};
  if (made) out.push_back({"fr_FR.ISO-8859-15", Utf8Path(own.Path())});
  else ADD_FAILURE() << "localedef could not make fr_FR.ISO-8859-15 (package locales)";
  return out;
}

// While the object lives, programs started by RunProgram inherit LOCPATH, unless their own
// settings name it.
LocPath::LocPath(const std::string& dir) : set_(!dir.empty()) {
  if (set_) setenv("LOCPATH", dir.c_str(), 1);
}

LocPath::~LocPath() {
  if (set_) unsetenv("LOCPATH");
}

std::string MessageBytes(const std::string& utf8, const CodePage& cp) { return cp.FromUtf8(utf8); }

// Output goes to files, not pipes, so a program that writes a lot cannot block on a full pipe
// while the parent only polls.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const ProgramOptions& o) {
  TempDir capture;
  const std::string out = o.Stdout ? *o.Stdout : capture.File("stdout");
  const std::string err = capture.File("stderr");
  const std::string in = o.Stdin ? *o.Stdin : "/dev/null";

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  // The test's environment (sanitizer options among it), with the run's own settings over it.
  std::vector<std::string> envStrings;
  // Names are compared with their "=": "LANG=C" gives way to "LANG=fr_FR" but not to
  // "LANGUAGE=fr".
  auto overridden = [&o](std::string_view entry) {
    for (const std::string& e : o.Env)
      if (entry.substr(0, entry.find('=') + 1) == std::string_view(e).substr(0, e.find('=') + 1)) return true;
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e)
    if (!overridden(*e)) envStrings.emplace_back(*e);
  envStrings.insert(envStrings.end(), o.Env.begin(), o.Env.end());
  std::vector<char*> env;
  for (auto& e : envStrings) env.push_back(e.data());
  env.push_back(nullptr);

  // Arguments and environment are built before the fork, so the child only makes system calls and
  // needs no heap lock that another thread may have held.
  const pid_t pid = fork();
  if (pid == 0) {
    // The folder changes first, so relative paths for the program, input and output are resolved
    // inside it.
    if (!o.Cwd.empty() && chdir(o.Cwd.c_str()) != 0) _exit(127);
    const int i = open(in.c_str(), O_RDONLY);
    const int so = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int se = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (i < 0 || so < 0 || se < 0) _exit(127);
    dup2(i, 0);
    dup2(so, 1);
    dup2(se, 2);
    // execve does not search PATH and returns only on failure; _exit then skips the exit handlers
    // and stdio buffers copied from the parent.
    execve(cargv[0], cargv.data(), env.data());
    _exit(127);
  }
  ProgramRun r;
  if (pid < 0) return r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.TimeoutSeconds);
  int status = 0;
  bool stopped = false;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      stopped = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // -1 means a timeout. Death by a signal gives 128 plus its number, as in a shell, so SIGSEGV
  // (11) gives 139.
  r.Code = stopped ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!o.Stdout) r.Out = ReadBytes(out);
  r.Err = ReadBytes(err);
  if (stopped) r.Err += "\n*** stopped after " + std::to_string(o.TimeoutSeconds) + " s: the run hung\n";
  return r;
}

}  // namespace jumelor::test
