/*
 * Turns a plug-in type into an instance inside a host window. Factories sit in a process-wide
 * table; the registry, made on first use and kept in the main window record, copies a factory into
 * an entry when its type is first asked for. LoadHostedPlugin creates through that entry and
 * ReleaseHostedPlugin gives the plug-in back through the entry's deleter. The registry owns its
 * entries but not the plug-ins, so these have to be released before it is destroyed.
 */
#include "app/PluginRegistry.h"

#include "client/CheckedFormat.h"
#include "app/HostFunctions.h"
#include "client/HostMessageBox.h"
#include "app/MainWindowRecord.h"
#include "platform/wnd/CWnd.h"
#include "shell/CTextConfig.h"

namespace {

constexpr UINT kLoadFailureStringId = 10037;

std::map<int, PluginFactory>& FactoryTable() {
  // Built on the first call, so registering does not depend on the order in which static objects
  // are constructed.
  static std::map<int, PluginFactory> table;
  return table;
}

}  // namespace

PluginRegistry::~PluginRegistry() {
  for (auto& [type, entry] : entries_) delete entry;
}

PluginEntry* PluginRegistry::GetOrAdd(const CString&, int type) {
  auto found = entries_.find(type);
  if (found != entries_.end()) return found->second;
  auto* entry = new PluginEntry;
  entry->type = type;
  auto factory = FactoryTable().find(type);
  // An entry made while its type has no factory keeps a null one; registering the factory later
  // does not change that entry.
  if (factory != FactoryTable().end() && factory->second != nullptr) {
    entry->factory = factory->second;
    entry->deleter = ReleasePlugin;
  }
  entries_.emplace(type, entry);
  return entry;
}

void RegisterPluginFactory(int type, PluginFactory factory) { FactoryTable()[type] = factory; }

void ClearPluginFactoriesForTests() { FactoryTable().clear(); }

void ReleasePlugin(IplugIns* plugin) {
  if (plugin == nullptr) return;
  plugin->Destroy();
  delete plugin;
}

PluginRegistry* GetPluginRegistry() {
  MainWindowRecord& record = TheMainWindowRecord();
  if (record.registry == nullptr) record.registry = new PluginRegistry;
  return record.registry;
}

void DestroyPluginRegistry() {
  MainWindowRecord& record = TheMainWindowRecord();
  delete record.registry;
  record.registry = nullptr;
}

IplugIns* LoadHostedPlugin(CWnd* host, const CString& name, int type, HostCallback callback,
                           PluginEntry** entry_out) {
  PluginEntry* entry = GetPluginRegistry()->GetOrAdd(name, type);
  if (entry_out != nullptr) *entry_out = entry;
  if (entry->factory == nullptr) {
    const CString message = FormatChecked(LoadResString(kLoadFailureStringId), {FormatArg(name)});
    LobbyMessageBox(message, host != nullptr ? host->GetSafeHwnd() : nullptr, 1);
    return nullptr;
  }
  IplugIns* plugin = entry->factory(type, host);
  if (plugin == nullptr) return nullptr;
  plugin->ShowWindow(SW_SHOW);
  // Set after the window is shown, so a plug-in cannot count on this callback while it handles
  // ShowWindow.
  plugin->SetHostCallback(callback);
  return plugin;
}

void ReleaseHostedPlugin(PluginEntry* entry, IplugIns*& plugin) {
  if (entry == nullptr || plugin == nullptr) return;
  if (entry->deleter != nullptr) entry->deleter(plugin);
  // The pointer is taken by reference, so the caller's own copy is cleared and a second release
  // does nothing.
  plugin = nullptr;
}
