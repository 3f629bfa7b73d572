// What a reactor drives: a handler says which readiness of its socket it wants, and is called on
// the reactor's thread when the socket is ready. A socket handler names its descriptor (-1: none).
#pragma once

#include "kycom/core/usys_smartptr.h"

constexpr int INVALID_SOCKET = -1;

class usys_handler : public virtual usys_smartptr_mtbase {
 public:
  virtual bool want_read() = 0;
  virtual bool want_write() = 0;
  virtual bool want_except() = 0;
  virtual void handle_input() = 0;
  virtual void handle_output() = 0;
  virtual void handle_exception() = 0;
  // The descriptor the reactor watches for this handler.
  virtual int socket_fd() const = 0;
};

class usys_socket_handler : public usys_handler {
 public:
  explicit usys_socket_handler(const char* name = nullptr) : name_(name) {}
  int socket_fd() const override { return socket_; }
  const char* name() const { return name_; }

 protected:
  const char* name_;
  int socket_ = INVALID_SOCKET;
};

// A unit of work run on a reactor's thread.
class usys_task : public virtual usys_smartptr_mtbase {
 public:
  virtual void execute() = 0;
};

// The target of a timer; on_timer runs on the reactor's thread.
class usys_timer_doozer : public virtual usys_smartptr_mtbase {
 public:
  virtual void on_timer(uint32_t arg) = 0;
};
