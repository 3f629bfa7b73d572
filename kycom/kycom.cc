#include "kycom/kycom.h"

#include "kycom/core/usys_log.h"
#include "kycom/kycom_pimpl.h"
#include "platform/base/codepage.h"

kycom::kycom(kycom_message_callback on_message, kycom_event_callback on_event, void* user)
    : pimpl_(new Pimpl(this, on_message, on_event, user)) {
  pimpl_->add_ref();
}

kycom::~kycom() {
  if (pimpl_ == nullptr) return;
  // From inside one of its own callbacks close does not wait for its own thread (it logs that).
  pimpl_->close();
  pimpl_->release();
  pimpl_ = nullptr;
}

int kycom::connect(const char16_t* host, uint16_t port) {
  if (host == nullptr) return -1;
  // Host names and dotted numbers are ASCII; the ANSI code page keeps anything else as it was.
  const std::string narrow = platform::Utf16ToGbk(host);
  usys_log(__FILE__, __LINE__, "kycom::connect, addr = %s, port=%d, this = %p", narrow.c_str(),
           port, static_cast<void*>(this));
  return pimpl_->connect(narrow.c_str(), port);
}

int kycom::send(uint32_t type, const void* record, void* context,
                const kycom_context_header* header) {
  return pimpl_->send(header, type, record, context);
}
