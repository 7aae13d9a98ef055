#!/usr/bin/env bash
# The shared library as a host links it: its soname and run path, the
# facade and sensor classes exported, and nothing of Boost in or under it.
set -euo pipefail
lib=${1:?usage: check_library.sh path/to/libKestrel.so}
fail=0
check() { if ! "$@"; then echo "FAILED: ${*: -1}"; fail=1; fi; }

dynamic=$(readelf -d "$lib")
exports=$(nm -DC --defined-only "$lib")
undefined=$(nm -DC --undefined-only "$lib")

check grep -q 'Library soname: \[libKestrel.so.1\]' <<<"$dynamic"
check grep -q 'Library runpath: \[\$ORIGIN/../lib\]' <<<"$dynamic"
check grep -q 'Shared library: \[libstelog.so.1\]' <<<"$dynamic"
for symbol in 'CorvalinkDLL::Connect(char const\*, char const\*, int)' 'CorvalinkDLL::GetXZIExtended(' \
              'CorvalinkDLL::WriteData(' 'CorvalinkDLL::ReadData(' 'CorvalinkDLL::CorvalinkDLL()' \
              'Kestrel::getXZI(double\*, double\*, int\*)' 'Kestrel::getXZI_Test(' 'Kestrel::readData(' \
              'Kestrel::getExtraParameters()' 'Kestrel::Kestrel()' 'ISensor::~ISensor()' \
              'vtable for ISensor' 'typeinfo for ISensor' 'vtable for Kestrel'; do
  check grep -q "$symbol" <<<"$exports"
done
# Only the interface: no internals, no Boost, no other libraries' names.
if grep -qi 'boost' <<<"$exports$undefined$dynamic"; then echo "FAILED: Boost in the library"; fail=1; fi
if grep -q 'Device::' <<<"$exports"; then echo "FAILED: internal classes exported"; fail=1; fi

[ "$fail" -eq 0 ] && echo "libKestrel exports: ok"
exit "$fail"
