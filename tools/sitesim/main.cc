// sitesim: the local test site. Runs until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/heap_policy.h"
#include "tools/sitesim/demo_accounts.h"
#include "tools/sitesim/site.h"
#include "tools/sitesim/site_file.h"

#ifndef SITESIM_DATA_DIR
// Must be a string literal: the usage text and the defaults in main paste "/site.xml" and "/files"
// to it at compile time. The fallback is relative to the working directory.
#define SITESIM_DATA_DIR "data/sitesim"
#endif
#ifdef SITESIM_SERIES_DIR
// A separate name for the help text, which should say something readable when the folder is an
// empty string.
#define SITESIM_SERIES_TEXT SITESIM_SERIES_DIR
#else
#define SITESIM_SERIES_DIR ""
#define SITESIM_SERIES_TEXT "(none in this build)"
#endif

namespace {

// The default paths are spliced in from the same macros main uses, so the help and the real
// defaults cannot drift apart.
const char kUsage[] =
    "Usage: sitesim [options]\n"
    "\n"
    "Plays the site on 127.0.0.1 for the client and its tests: the site query (UDP), the lobby\n"
    "servers and the room server (gep over TCP) and the web server. Every port is chosen by the\n"
    "system (or taken from --ports-from) and written to the state file. Runs until interrupted\n"
    "(SIGINT, SIGTERM).\n"
    "\n"
    "Options:\n"
    "  --site FILE          site file: accounts, zones, rooms, gifts, scripted users\n"
    "                       (default " SITESIM_DATA_DIR
    "/site.xml)\n"
    "  --state FILE         write the state file here once everything listens: key=value lines\n"
    "                       pid, host, site_query_port, http_port, http_base, lobby_ports\n"
    "                       (comma-separated), room_port, log, and ready=1 last; on stopping\n"
    "                       it is written again with ready=0 and kept\n"
    "  --log FILE           exchange log: one JSON object per line for every message, request\n"
    "                       and scenario action (never a password or a proof)\n"
    "  --scenario FILE      scenario for tests (JSON): answers bent by type, timed pushes,\n"
    "                       dropped and refused connections, site-query behaviour; the format\n"
    "                       is described in tools/sitesim/scenario.h\n"
    "  --ports-from FILE    listen on the ports of this state file of an earlier run (it may be\n"
    "                       the --state file itself) and continue its exchange log: a site\n"
    "                       that was stopped or killed comes back where its clients look\n"
    "  --files DIR          folder served as static files (default " SITESIM_DATA_DIR
    "/files)\n"
    "  --pack-from DIR      the resource pack carries the \"gift\" and \"face\" folders of this\n"
    "                       series folder, and the seal stamps of its skins' \"sign\" folders are\n"
    "                       served (default: the build's own series folder " SITESIM_SERIES_TEXT
    ";\n"
    "                       without one, two gift pictures and two faces)\n"
    "  --lobby-servers N    number of lobby servers (default: as the site file says)\n"
    "  --no-bots            no scripted users\n"
    "  --bot-period MS      time between two turns of a scripted user (default 4000)\n"
    "  --demo-accounts      print the demo accounts of the site file (name, password, role) and "
    "exit\n"
    "  --help               this text\n";

// Reads the value after option *i and moves *i onto it, so that the loop in main does not take the
// value for an option. The next argument is taken whatever it looks like, even "--log".
bool Value(int argc, char** argv, int* i, std::string* out) {
  if (*i + 1 >= argc) {
    // The index has not moved yet, so the message names the option itself.
    std::fprintf(stderr, "sitesim: %s needs a value\n", argv[*i]);
    return false;
  }
  *out = argv[++*i];
  return true;
}

// Accepts a text only when strtol used all of it: "12x" stops at "x" and is refused. A number too
// large for long is clamped to the type's limit, which lies outside the ranges main passes. On
// failure *out is left alone.
bool Number(const std::string& text, long low, long high, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The site's reactors allocate as the program's do (packed messages, bzip2's work arrays kept
  // per thread): without the program's heap policy each thread's arena keeps what it touched.
  platform::ApplyHeapPolicy();
  sitesim::SiteOptions options;
  // Defaults are set before the arguments are read, so an option simply overwrites its field, and
  // a repeated one counts with its last value.
  options.site_file = SITESIM_DATA_DIR "/site.xml";
  options.files_dir = SITESIM_DATA_DIR "/files";
  // A client run from the build against this site installs the folders the build made, not a
  // pack of the site's own that every test reading the build's folders would then find.
  options.pack_from = SITESIM_SERIES_DIR;
  bool demo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string v;
    long n = 0;
    if (arg == "--help" || arg == "-h") {
      // Ends the run at once, so arguments after it are not even checked.
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--site") {
      if (!Value(argc, argv, &i, &options.site_file)) return 2;
    } else if (arg == "--state") {
      if (!Value(argc, argv, &i, &options.state_file)) return 2;
    } else if (arg == "--log") {
      if (!Value(argc, argv, &i, &options.log_file)) return 2;
    } else if (arg == "--scenario") {
      if (!Value(argc, argv, &i, &options.scenario_file)) return 2;
    } else if (arg == "--ports-from") {
      if (!Value(argc, argv, &i, &options.ports_from)) return 2;
    } else if (arg == "--files") {
      if (!Value(argc, argv, &i, &options.files_dir)) return 2;
    } else if (arg == "--pack-from") {
      if (!Value(argc, argv, &i, &options.pack_from)) return 2;
    } else if (arg == "--lobby-servers") {
      // When the value is missing, Number is skipped and both messages appear: the one from Value
      // and the allowed range.
      if (!Value(argc, argv, &i, &v) || !Number(v, 1, 16, &n)) {
        std::fprintf(stderr, "sitesim: --lobby-servers takes 1..16\n");
        return 2;
      }
      options.lobby_servers = static_cast<int>(n);
    } else if (arg == "--no-bots") {
      options.bots = false;
    } else if (arg == "--bot-period") {
      if (!Value(argc, argv, &i, &v) || !Number(v, 10, 3600000, &n)) {
        std::fprintf(stderr, "sitesim: --bot-period takes 10..3600000 (milliseconds)\n");
        return 2;
      }
      options.bot_period = std::chrono::milliseconds(n);
    } else if (arg == "--demo-accounts") {
      demo = true;
    } else {
      std::fprintf(stderr, "sitesim: unknown option %s\n\n%s", arg.c_str(), kUsage);
      // Status 2 stands for a wrong command line; 1 is kept for a site file or a start that
      // failed.
      return 2;
    }
  }

  // Handled after the loop, so a --site given later on the command line still counts. It returns
  // before a site is built, so no port is opened.
  if (demo) {
    sitesim::SiteData data;
    std::string error;
    if (!sitesim::LoadSiteFile(options.site_file, &data, &error)) {
      std::fprintf(stderr, "sitesim: %s\n", error.c_str());
      return 1;
    }
    for (const std::string& line : sitesim::DemoAccountLines(data))
      std::printf("%s\n", line.c_str());
    return 0;
  }

  // Every thread the site starts inherits the blocked signals; main waits for them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // A closed terminal also stops the site in order, with its state file rewritten.
  sigaddset(&stop_signals, SIGHUP);
  // Must run before the site is created, or its threads would start with the signals unblocked and
  // one of them could end the process. A signal that comes during the start stays pending until
  // the wait below takes it.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a connection the client has closed then fails with an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  sitesim::Site site(options);
  std::string error;
  if (!site.Start(&error)) {
    std::fprintf(stderr, "sitesim: %s\n", error.c_str());
    return 1;
  }
  // Written to stderr, like the errors, which leaves stdout to the help and the demo accounts.
  for (const auto& [key, value] : site.State())
    std::fprintf(stderr, "sitesim: %s=%s\n", key.c_str(), value.c_str());
  // Between stop signals the main thread is idle: it gives the heaps' free pages back when due,
  // as the program's window thread does when it runs out of work.
  const timespec trim_check{1, 0};
  while (sigtimedwait(&stop_signals, nullptr, &trim_check) < 0) platform::TrimHeapWhenDue();
  // The state file stays, marked stopped, so that --ports-from can bring the site back.
  site.Stop();
  // Reached once a stop signal has arrived: the wait gives -1 at each one-second timeout, which
  // keeps the loop going, and the signal's number when one is taken.
  return 0;
}
