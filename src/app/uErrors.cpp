#include "uErrors.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tarvo {

QString ExceptionMessage(const std::exception &E)
{
  if (const auto *own = dynamic_cast<const ETarvoError *>(&E))
    return own->Message();
  return QString::fromUtf8(E.what());
}

QString ExceptionClassName(const std::exception &E)
{
  if (const auto *own = dynamic_cast<const ETarvoError *>(&E))
    return QString::fromLatin1(own->ClassName());
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> name(
      abi::__cxa_demangle(typeid(E).name(), nullptr, nullptr, &status), std::free);
  return QString::fromLatin1(status == 0 && name ? name.get() : typeid(E).name());
}

} // namespace tarvo
