/*
 * Runs the site simulator in this process from files written into the test's folder, and serves
 * one page whose answer the test holds back. LocalTestSite::Start writes the files, starts the
 * site and reads its addresses back from the state file; Stop deletes that folder, so the log has
 * to be read before it. In HeldPage the server's threads run the handler while the test waits on
 * atomic flags: a flag is set first, then Notify wakes the waiters.
 */
#include "tests/app/LocalTestSite.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/test_patience.h"
#include "tools/sitesim/state_file.h"

namespace app_test {

namespace {
// `ms` from now, stretched on a loaded machine.
std::chrono::steady_clock::time_point Deadline(int ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(plinovo_test::PatientMs(ms));
}
}  // namespace

bool LocalTestSite::Start(const std::string& dir, const std::string& site_xml, std::string* error,
                          const std::string& scenario) {
  // Must precede the assignment of dir_: Stop deletes the folder dir_ names and then clears the
  // name.
  Stop();
  dir_ = dir;
  std::filesystem::create_directories(dir_);
  // The temporary stream closes at the end of the statement, so the site finds the complete file
  // when it starts.
  std::ofstream(dir_ + "/site.xml") << site_xml;
  sitesim::SiteOptions o;
  o.site_file = dir_ + "/site.xml";
  o.state_file = dir_ + "/state";
  o.log_file = dir_ + "/log.jsonl";
  o.bots = false;
  if (!scenario.empty()) {
    std::ofstream(dir_ + "/scenario.json") << scenario;
    o.scenario_file = dir_ + "/scenario.json";
  }
  site_ = std::make_unique<sitesim::Site>(o);
  if (!site_->Start(error)) return false;
  const sitesim::StateValues state = sitesim::ReadStateFile(dir_ + "/state");
  http_base_ = sitesim::StateValue(state, "http_base");
  http_port_ = static_cast<uint16_t>(std::stoi(sitesim::StateValue(state, "http_port")));
  // The value is a comma-separated list of which the first port is kept: "5001,5002" gives 5001.
  std::stringstream ports(sitesim::StateValue(state, "lobby_ports"));
  std::string first;
  std::getline(ports, first, ',');
  lobby_port_ = static_cast<uint16_t>(std::stoi(first));
  return true;
}

void LocalTestSite::Stop() {
  if (site_) site_->Stop();
  site_.reset();
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
  dir_.clear();
}

std::string LocalTestSite::Log() const {
  std::ifstream in(dir_ + "/log.jsonl");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t LocalTestSite::Count(const std::string& needle) const {
  const std::string log = Log();
  size_t count = 0;
  for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
    ++count;
  return count;
}

HeldPage::HeldPage(const std::string& path, std::string body, std::string content_type)
    : path_(path) {
  server_.Get(path, [this, body = std::move(body), content_type = std::move(content_type)](
                        const httplib::Request&, httplib::Response& a) {
    asked_ = true;
    Notify();
    {
      // The lock ends with this block because Notify below takes the same mutex. A page that is
      // not released still answers once the deadline passes.
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait_until(lock, Deadline(5000), [this] { return released_.load(); });
    }
    a.set_content(body, content_type);
    answered_ = true;
    Notify();
  });
  // Binding before the thread starts makes the port known to Url as soon as the constructor
  // returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  const auto give_up = Deadline(5000);
  while (!server_.is_running() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

HeldPage::~HeldPage() {
  // Lets a handler that is still waiting finish now, so that stopping and joining need not wait
  // for its deadline.
  Release();
  server_.stop();
  thread_.join();
}

void HeldPage::Release() {
  released_ = true;
  Notify();
}

void HeldPage::Notify() {
  // The mutex is needed although the flags are atomic: a waiter holds it from testing its flag
  // until it sleeps, so no notification falls into that gap.
  std::lock_guard<std::mutex> lock(mutex_);
  changed_.notify_all();
}

bool HeldPage::Await(const std::atomic<bool>& flag, int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(plinovo_test::PatientMs(ms)),
                           [&] { return flag.load(); });
}

bool HeldPage::AwaitAsked(int ms) { return Await(asked_, ms); }
bool HeldPage::AwaitAnswered(int ms) { return Await(answered_, ms); }

std::string HeldPage::Url(const std::string& query) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path_ + query;
}

}  // namespace app_test
