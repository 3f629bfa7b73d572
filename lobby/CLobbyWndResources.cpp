// The lobby window's catalogues and resource packs: the word filter (a worker fetches, the UI
// thread swaps the list in), the faces (read on the UI thread, swapped in whole, read again when
// another copy of the program replaced the folders), and the resource-pack update (the update
// library downloads the description and the package; its callback only posts here; the UI
// thread checks the digest; a worker unpacks and swaps the folders in and posts the end; the
// faces are then reloaded and the room is told).
#include <cstdio>
#include <memory>

#include "client/FaceCatalogue.h"
#include "client/HostCallbacks.h"
#include "client/HostMessages.h"
#include "client/LobbyWebAddress.h"
#include "client/LobbyWndMessages.h"
#include "client/ResourceFolders.h"
#include "kyupdate/kyupdate.h"
#include "lobby/CLobbyWnd.h"
#include "lobby/LobbyResourceMessages.h"
#include "lobby/ResourcePack.h"
#include "lobby/WordFilter.h"
#include "platform/base/codepage.h"
#include "platform/base/file.h"
#include "platform/base/named_mutex.h"
#include "shell/CTextConfig.h"
#include "shell/FileUtil.h"
#include "shell/HttpUtil.h"
#include "shell/TextUtil.h"

namespace {

// The resource mutex stays open from the first test on, for the life of the process: later
// hello answers download nothing and a later 1196 polls, as does every other running copy.
bool TakeResourceMutex() {
  static bool tested = false;
  static HANDLE mutex = nullptr;
  if (tested) return false;
  tested = true;
  const CString name = GetConfigText(u"IDS_VERSION_BROAD_NAME");
  mutex = CreateMutexW(nullptr, FALSE, name.GetString());
  return mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

CString InstalledDescriptionPath() { return ResourceUserFolder() + u"\\res.xml"; }
CString FreshDescriptionPath() { return ResourceUpdateFolder() + u"res.xml"; }

// Whether every pack folder the readers take is the installed one: a folder inside the install
// folder. One missing there is not in place even where the readers fall back on the folder that
// came with the program, nor one hidden by a copy the readers take first.
bool PackFoldersInPlace() {
  const CString install = ResourceInstallFolder() + u"\\";
  bool all = true;
  for (const char* folder : kPackFolders) {
    const CString name(platform::Utf8ToUtf16(folder).c_str());
    const CString read_from = FindResourceFolder(name);
    const DWORD attributes = GetFileAttributesW(read_from.GetString());
    const bool is_folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool installed = read_from.Left(install.GetLength()).CompareNoCase(install) == 0;
    if (is_folder && installed) continue;
    const bool hidden = is_folder && install.CompareNoCase(ResourceUserFolder() + u"\\") != 0;
    std::fprintf(stderr, "resources: the pack folder \"%s\" is %s; the pack is installed again\n",
                 folder, hidden ? "hidden by another copy" : "missing");
    all = false;
  }
  return all;
}

// Whether the installed description names the same package with the same digest, its folders
// are the ones read, and the pack is whole in them (a description is only what was installed
// once; the files may have been changed or removed since).
bool IsInstalledPack(const PackDescription& fresh) {
  PackDescription installed;
  if (!ReadPackDescription(InstalledDescriptionPath(), &installed) || installed.md5.IsEmpty() ||
      installed.md5 != fresh.md5 || installed.name != fresh.name || !PackFoldersInPlace())
    return false;
  std::string why;
  if (PackIsWholeInPlace(ResourceInstallFolder(), fresh.md5, &why)) return true;
  std::fprintf(stderr, "resources: %s; the pack is installed again\n", why.c_str());
  return false;
}

// What an install's end is posted as, and what the log says of a pack it left in place (null:
// none was).
constexpr struct {
  PackInstallResult result;
  WPARAM outcome;
  const char* text;
} kInstallOutcomes[] = {
    {PackInstallResult::kInstalled, kResourceInstallDone, "was installed"},
    {PackInstallResult::kAlreadyInstalled, kResourceAlreadyInPlace, "was in place already"},
    {PackInstallResult::kRepaired, kResourceInstallRepaired,
     "was not whole in place and was installed again"},
    {PackInstallResult::kBusy, kResourceInstallBusy, nullptr},
    {PackInstallResult::kFailed, kResourceInstallFailed, nullptr},
};

// How many times cut resource downloads are taken up again in one window's life: a site that
// answers the lobby and keeps failing the download is not asked for ever.
constexpr int kResourceResumes = 5;

// The bytes a cut package download kept.
unsigned long long PartialPackageBytes() {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((ResourceUpdateFolder() + u"res.temp").GetString(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

WPARAM InstallOutcome(PackInstallResult result) {
  for (const auto& row : kInstallOutcomes)
    if (row.result == result) return row.outcome;
  return kResourceInstallFailed;
}

const char* InstallOutcomeText(WPARAM outcome) {
  for (const auto& row : kInstallOutcomes)
    if (row.outcome == outcome) return row.text;
  return nullptr;
}

// Runs on the download's thread: nothing but a post.
void OnResourceDownloadProgress(HANDLE, void* user, int percent) {
  auto* download = static_cast<CLobbyWnd::ResourceDownload*>(user);
  if (download == nullptr || download->mailbox == nullptr) return;
  if (percent != KYUPDATE_HEAVY_FINISHED && percent != KYUPDATE_HEAVY_FAILED) return;
  const LPARAM tag =
      static_cast<LPARAM>(download->tag) << 1 | (percent == KYUPDATE_HEAVY_FINISHED ? 1 : 0);
  download->mailbox->Post(WM_LOBBY_RESOURCE_DOWNLOAD, download->kind, tag);
}

}  // namespace

// --- Word filter ----------------------------------------------------------------------------

void CLobbyWnd::StartWordFilter() {
  const CString address = WordFilterAddress(m_settings.GetUrl(u"filter"));
  m_workers.Open(m_hWnd);
  m_workers.Start([address](WorkerMailbox& mailbox) { DownloadWordFilter(address, mailbox); });
}

int CLobbyWnd::DownloadWordFilter(const CString& address, WorkerMailbox& mailbox) {
  return RunWordFilterRequest(address, mailbox, [](const CString& url) {
    return HttpGetString(url, kFilterRequestTimeoutMs);
  });
}

LRESULT CLobbyWnd::OnFilterWords(WPARAM read, LPARAM lparam) {
  std::unique_ptr<FilterWords> words(reinterpret_cast<FilterWords*>(lparam));
  if (read == 0 && !WordFilterAddress(m_settings.GetUrl(u"filter")).IsEmpty()) {
    // No list came (the site fell silent through every attempt): the list in use stays, and the
    // request goes out again once the site answers (ResumeResourceDownloads).
    m_filterCut = m_filterResumes < kResourceResumes;
    std::fprintf(stderr, "lobby: the word filter did not come; %s\n",
                 m_filterCut ? "it is asked for again once the site answers"
                             : "the list in use stays until the next start");
    return 0;
  }
  if (words) m_settings.filterWords.swap(*words);
  return 0;
}

// --- Faces ----------------------------------------------------------------------------------

namespace {

// The install stamps of the folders the pack folders are read from.
std::string CurrentResourceStamps() {
  return ResourceInstallStamp(ResourceSeriesFolder()) + "|" +
         ResourceInstallStamp(ResourceUserFolder());
}

}  // namespace

int CLobbyWnd::LoadFaces(int clear) {
  if (clear) m_settings.faces.clear();
  if (!m_settings.faces.empty()) return 0;
  // Taken before the folders are read: a swap by another copy during the read changes them.
  m_resourceStamps = CurrentResourceStamps();
  m_facesRead = true;
  FaceCatalogue faces;
  if (!ReadFaceCatalogue(FindResourceFolder(u"Face"), &faces)) return 0;
  m_settings.faces.swap(faces);
  return 1;
}

int CLobbyWnd::ReloadReplacedResources() {
  if (!m_facesRead || m_resourceInstalling || CurrentResourceStamps() == m_resourceStamps) return 0;
  std::fprintf(stderr, "lobby: the resource folders were replaced; the faces are read again\n");
  LoadFaces(1);
  LobbyHostCallback(WM_HOST_URL_TABLE, reinterpret_cast<WPARAM>(&m_settings), 0);
  return 1;
}

// --- Resource packs -------------------------------------------------------------------------

void CLobbyWnd::StartResourceUpdate() {
  if (!TakeResourceMutex()) return;
  // Only the holder of the mutex installs, so only it may undo an install a kill cut short.
  const CString target = ResourceInstallFolder();
  const CString user = ResourceUserFolder();
  // Skipped while another copy installs there: its install recovers first itself.
  RecoverResourceInstall(target, target.CompareNoCase(user) == 0 ? CString() : user);
  StartResourceDownload(kResourceDescription);
}

LRESULT CLobbyWnd::OnResourceRequest(WPARAM, LPARAM) {
  if (TakeResourceMutex())
    StartResourceDownload(kResourceDescription);
  else
    SetTimer(kLobbyResourceTimer, kLobbyWatchPeriodMs, nullptr);
  return 0;
}

void CLobbyWnd::StartResourceDownload(WPARAM kind, bool resume) {
  const CString base = m_settings.GetUrl(u"res_update");
  if (base.IsEmpty() || m_hWnd == nullptr) return;
  const bool description = kind == kResourceDescription;
  const CString url =
      JoinAddress(base, description ? u"res.xml" : u"res.zip") + u"?guid=" + EncodedGuid();
  // A new download starts from an empty file: the download library resumes what a file holds,
  // and an old description or a stale partial package must not be continued. A package cut in
  // this run goes on from its bytes (its digest is checked once it is whole).
  const CString file = description ? FreshDescriptionPath() : ResourceUpdateFolder() + u"res.temp";
  if (!resume || description) DeleteFileW(file.GetString());

  ReleaseResourceDownload(kind);
  if (!m_resourceMailbox) m_resourceMailbox = std::make_shared<WorkerMailbox>(m_hWnd);
  auto download = std::make_unique<ResourceDownload>();
  download->kind = kind;
  download->tag = ++m_resourceTag & 0x3FFFFFFF;
  download->mailbox = m_resourceMailbox.get();
  download->handle = kyupdate_download_heavy_new(url.GetString(), file.GetString(),
                                                 &OnResourceDownloadProgress, download.get());
  if (download->handle == nullptr) return;
  kyupdate_download_heavy_action(download->handle, KYUPDATE_ACTION_START);
  m_resourceDownloads[kind - 1] = std::move(download);
}

void CLobbyWnd::ReleaseResourceDownload(WPARAM kind) {
  std::unique_ptr<ResourceDownload>& slot = m_resourceDownloads[kind - 1];
  if (!slot) return;
  // Stops the transfer, waits for its thread (so its callback is over) and frees the handle.
  kyupdate_download_heavy_action(slot->handle, KYUPDATE_ACTION_STOP);
  slot.reset();
}

void CLobbyWnd::StopResourceDownloads() {
  if (m_resourceMailbox) m_resourceMailbox->Close();
  ReleaseResourceDownload(kResourceDescription);
  ReleaseResourceDownload(kResourcePackage);
}

LRESULT CLobbyWnd::OnResourceDownload(WPARAM kind, LPARAM tag) {
  if (kind != kResourceDescription && kind != kResourcePackage) return 0;
  const std::unique_ptr<ResourceDownload>& slot = m_resourceDownloads[kind - 1];
  if (!slot || static_cast<LPARAM>(slot->tag) != (tag >> 1)) return 0;  // a replaced download
  ReleaseResourceDownload(kind);
  if ((tag & 1) == 0) {
    NoteResourceDownloadCut(kind);
    return 0;
  }
  if (kind == kResourcePackage) m_resourceCut = false;

  if (kind == kResourceDescription) {
    if (CheckResourcePack(0, kOnPackMissingDownload) == 0) StartResourceDownload(kResourcePackage);
    return 0;
  }
  const CString folder = ResourceUpdateFolder();
  const CString package = folder + u"res.zip";
  DeleteFileW(package.GetString());
  MoveFileW((folder + u"res.temp").GetString(), package.GetString());
  // The package was fetched for the fresh description, so it is checked against that one and
  // installed in this run.
  CheckResourcePack(0);
  return 0;
}

void CLobbyWnd::NoteResourceDownloadCut(WPARAM kind) {
  // A description the site does not have (most sites serve no pack) is no cut: only the
  // package the description named is waited for.
  if (kind != kResourcePackage) return;
  if (m_resourceResumes >= kResourceResumes) {
    m_resourceCut = false;
    std::fprintf(stderr,
                 "lobby: the resource package download failed again; it is left for the next "
                 "start\n");
    return;
  }
  m_resourceCut = true;
  std::fprintf(stderr,
               "lobby: the resource package download was cut with %llu bytes; it goes on once "
               "the site answers again\n",
               PartialPackageBytes());
}

void CLobbyWnd::ResumeResourceDownloads() {
  if (m_filterCut) {
    m_filterCut = false;
    ++m_filterResumes;
    std::fprintf(stderr, "lobby: the site answers again; the word filter is asked for again\n");
    StartWordFilter();
  }
  if (!m_resourceCut || m_resourceDownloads[kResourcePackage - 1] || m_resourceInstalling) return;
  m_resourceCut = false;
  ++m_resourceResumes;
  std::fprintf(stderr,
               "lobby: the site answers again; the resource package download goes on from %llu "
               "bytes\n",
               PartialPackageBytes());
  StartResourceDownload(kResourcePackage, true);
}

int CLobbyWnd::CheckResourcePack(int installed, LPARAM on_missing) {
  if (m_resourceInstalling || m_hWnd == nullptr) return 0;
  PackDescription description;
  if (!ReadPackDescription(installed ? InstalledDescriptionPath() : FreshDescriptionPath(),
                           &description))
    return 0;
  if (!installed && IsInstalledPack(description)) {
    // The pack in place is this one: nothing to download and nothing to unpack.
    std::fprintf(stderr, "lobby: the site's resource package is in place already\n");
    DeleteFileW(FreshDescriptionPath().GetString());
    return 1;
  }
  // The site's name is reduced to a file name inside the update folder.
  const CString name = PackFileName(description.name);
  if (name.IsEmpty() || description.md5.IsEmpty()) return 0;
  const CString package = ResourceUpdateFolder() + name;

  const CString target = ResourceInstallFolder();
  const CString user = ResourceUserFolder();
  const CString shadow = target.CompareNoCase(user) == 0 ? CString() : user;
  m_workers.Open(m_hWnd);
  const LPARAM source = (installed ? 1 : 0) | on_missing;
  PackInstall install;
  install.zip = package;
  install.digest = description.md5;
  install.target = target;
  install.shadow = shadow;
  const bool started = m_workers.Start([install, source](WorkerMailbox& mailbox) mutable {
    if (GetFileMD5(install.zip) != install.digest) {
      mailbox.Post(WM_LOBBY_RESOURCE_INSTALLED, kResourcePackMissing, source);
      return;
    }
    // Another copy's install in the same folder is waited for while this window lives.
    install.keep_waiting = [&mailbox] { return mailbox.IsOpen(); };
    mailbox.Post(WM_LOBBY_RESOURCE_INSTALLED, InstallOutcome(InstallResourcePack(install)), source);
  });
  if (!started) return 0;
  m_resourceInstalling = true;
  return 1;
}

LRESULT CLobbyWnd::OnResourceInstalled(WPARAM outcome, LPARAM source) {
  m_resourceInstalling = false;
  if (outcome == kResourcePackMissing) {
    if (source & kOnPackMissingDownload) {
      std::fprintf(stderr,
                   "lobby: the described resource package is not kept here; it is fetched\n");
      StartResourceDownload(kResourcePackage);
    } else if (source & kOnPackMissingRetry) {
      SetTimer(kLobbyResourceTimer, kLobbyWatchPeriodMs, nullptr);
    }
    return 0;
  }
  if (outcome == kResourceInstallBusy) {
    // Another copy of the program kept the folder the whole wait: the check runs again later.
    SetTimer(kLobbyResourceTimer, kLobbyWatchPeriodMs, nullptr);
    return 0;
  }
  const char* done = InstallOutcomeText(outcome);
  if (done == nullptr) {
    std::fprintf(stderr, "lobby: the resource package was not installed\n");
    return 0;
  }
  LoadFaces(1);
  LobbyHostCallback(WM_HOST_URL_TABLE, reinterpret_cast<WPARAM>(&m_settings), 0);
  std::fprintf(stderr, "lobby: the resource package %s; the faces were read again\n", done);
  if ((source & 1) == 0) {
    const CString fresh = FreshDescriptionPath();
    CopyFileW(fresh.GetString(), InstalledDescriptionPath().GetString(), FALSE);
    DeleteFileW(fresh.GetString());
  }
  return 0;
}
