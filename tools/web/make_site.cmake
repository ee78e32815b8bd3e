# cmake -DSOURCE=web -DSITE=DIR [-DSITE_URL=URL] -P make_site.cmake
# The last step of the site's build, once the program, the song, the poster,
# the icons and the manifest are in SITE: writes SITE/index.html from
# SOURCE/index.html with the preview's addresses (absolute under SITE_URL, the
# site's address, when one is given; relative otherwise), then SITE/sw.js from
# SOURCE/sw.js with the list of the files it keeps and a version: a hash of
# their contents, so that every new build is a new service worker.
#
# SITE_URL: http:// or https://, a host name (or [IPv6 address]), an optional
# port and path; no query, fragment, space, quote or angle bracket. A missing
# final / is added: it names the site's folder.
cmake_minimum_required(VERSION 3.20)
foreach(needed SOURCE SITE)
  if(NOT DEFINED ${needed})
    message(FATAL_ERROR "make_site.cmake: -D${needed}= is needed")
  endif()
endforeach()

# The files the service worker keeps; "./" is the page.
set(kept_files intro.js intro.wasm brutku.s3m poster.png intro.png intro-192.png intro-512.png
               manifest.webmanifest)

set(site_url "${SITE_URL}")
if(NOT site_url STREQUAL "")
  # The same rule as web.sh's.
  set(host "([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])")
  set(path "[A-Za-z0-9._~!$&'()*+,=:@%/-]*")
  if(NOT site_url MATCHES "^https?://${host}(:[0-9]+)?(/${path})?$")
    message(FATAL_ERROR "make_site.cmake: the site's address '${site_url}' is not an http:// or https:// "
                        "address of a folder (a host, a port and a path; no query, fragment, space or quote)")
  endif()
  if(NOT site_url MATCHES "/$")
    string(APPEND site_url "/")
  endif()
endif()
# Into an attribute's double quotes: & and ' are the only characters of the
# rule that HTML gives a meaning there (' for the tools that quote with it).
string(REPLACE "&" "&amp;" site_html "${site_url}")
string(REPLACE "'" "&#39;" site_html "${site_html}")

file(READ ${SOURCE}/index.html page)
foreach(token INTRO_SITE INTRO_SITE_TAGS)
  if(NOT page MATCHES "@${token}@")
    message(FATAL_ERROR "make_site.cmake: ${SOURCE}/index.html has no @${token}@")
  endif()
endforeach()
if(site_html STREQUAL "")
  set(tags "")
else()
  # The shared link's own address, where it is known.
  set(tags "<meta property=\"og:url\" content=\"${site_html}\">\n<link rel=\"canonical\" href=\"${site_html}\">\n")
endif()
string(REPLACE "@INTRO_SITE_TAGS@\n" "${tags}" page "${page}")
string(REPLACE "@INTRO_SITE@" "${site_html}" page "${page}")
file(WRITE ${SITE}/index.html "${page}")

# The version: a hash of each kept file's name and contents.
set(listing "")
set(names "")
foreach(name index.html ${kept_files})
  if(NOT EXISTS ${SITE}/${name})
    message(FATAL_ERROR "make_site.cmake: ${SITE}/${name} is missing")
  endif()
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND listing "${hash}  ${name}\n")
endforeach()
string(SHA256 version "${listing}")
string(SUBSTRING ${version} 0 16 version)
foreach(name ${kept_files})
  string(APPEND names "\n  '${name}',")
endforeach()

file(READ ${SOURCE}/sw.js worker)
foreach(token INTRO_SITE_VERSION INTRO_SITE_FILES)
  if(NOT worker MATCHES "@${token}@")
    message(FATAL_ERROR "make_site.cmake: ${SOURCE}/sw.js has no @${token}@")
  endif()
endforeach()
string(REPLACE "@INTRO_SITE_VERSION@" "${version}" worker "${worker}")
string(REPLACE "@INTRO_SITE_FILES@" "${names}" worker "${worker}")
file(WRITE ${SITE}/sw.js "${worker}")
