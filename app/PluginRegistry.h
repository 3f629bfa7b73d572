// The plug-in registry: one entry per plug-in type (0 lobby, 1 chat room; other types are
// accepted and get no factory), each holding the factory that creates the plug-in inside a
// host window and the deleter that releases it.
//
// Plug-ins are compiled into the program. The program's entry function fills the factory table
// with RegisterPluginFactory before the main window exists; nothing is loaded from a module and
// nothing registers itself from a static initialiser. A type with no factory takes the load
// failure path: the host shows string 10037 with the plug-in's name and goes on without it.
//
// The registry lives from its first use (the main window's initialisation) until
// DestroyPluginRegistry (DestroyMainWindow); entries are added, never removed, until then.
// UI thread only.
#pragma once

#include <map>

#include "client/HostMessages.h"
#include "client/IplugIns.h"
#include "platform/base/CString.h"

struct PluginEntry {
  IplugIns* instance = nullptr;  // always null: hosts keep their plug-in pointers themselves
  int type = 0;
  PluginFactory factory = nullptr;
  PluginDeleter deleter = nullptr;
};

class PluginRegistry {
 public:
  PluginRegistry() = default;
  ~PluginRegistry();
  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;

  // The entry of `type`, created on first request. `name` is the caller's label only.
  PluginEntry* GetOrAdd(const CString& name, int type);
  size_t Size() const { return entries_.size(); }

 private:
  std::map<int, PluginEntry*> entries_;
};

// The factory table, filled by the entry function (and by tests).
void RegisterPluginFactory(int type, PluginFactory factory);
void ClearPluginFactoriesForTests();

// The common deleter: Destroy, then delete.
void ReleasePlugin(IplugIns* plugin);

PluginRegistry* GetPluginRegistry();
// Deletes every entry and the registry; the plug-ins themselves were released by their hosts.
void DestroyPluginRegistry();

// The host side of creating a plug-in, the same in every host: takes the entry of `type`
// (stored into *entry), shows the load-failure box when it has no factory, else creates the
// plug-in with `host` as its parent, shows it and gives it `callback`. Null when the host goes
// on without a plug-in.
IplugIns* LoadHostedPlugin(CWnd* host, const CString& name, int type, HostCallback callback,
                           PluginEntry** entry);
// Releases the plug-in through the entry's deleter and clears the pointer; nothing when either
// is missing.
void ReleaseHostedPlugin(PluginEntry* entry, IplugIns*& plugin);
