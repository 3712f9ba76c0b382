# Writes the service worker with its cache version: a digest of the files it keeps.
#   cmake -DTEMPLATE=sw.js -DOUT=site/sw.js -DFILES="a;b;..." -P stamp_service_worker.cmake
set(all "")
foreach(file IN LISTS FILES)
  file(SHA256 ${file} digest)
  string(APPEND all ${digest})
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING ${version} 0 16 CAVEFLYER_SITE_VERSION)
configure_file(${TEMPLATE} ${OUT} @ONLY)
