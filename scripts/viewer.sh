#!/usr/bin/env bash
# Builds build/viewer/quarnel-viewer.html: one self-contained page holding
# the codec compiled to WebAssembly (inlined), the worker that runs it, and
# the page's script and styles. It opens from file:// and asks no network.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
out=build/viewer
mkdir -p "$out"
page=$out/quarnel-viewer.html
# Up to date when nothing it is made from is newer.
if [ -f "$page" ] && [ -z "$(find codec include pack viewer scripts/viewer.sh -newer "$page" -print -quit)" ]; then
  echo "$page"
  exit 0
fi
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
exports=_qv_walk,_qv_decode,_qv_ratio,_qv_status_name,_qv_fault_name,_qv_trace,_qv_dump,_qv_alloc,_qv_free
# The codec's own sources, and the dump listing's wording from quarnel-pack,
# so that the page says exactly what the tools say. Built for wasm, the
# decoder takes its portable loop: the x86 paths and their CPU check are
# compiled out, hence -Wno-unused-function.
em++ -std=c++20 -O2 -Wall -Werror -Wno-unused-function -Iinclude -I. \
  codec/*.cpp pack/listing/listing_writer.cpp pack/text/messages.cpp pack/walk/section_check.cpp \
  pack/text/shown_text.cpp viewer/codec_glue.cpp \
  -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_NAME=QuarnelCodec -sENVIRONMENT=web,worker,node \
  -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=2097152 -sEXPORTED_FUNCTIONS="$exports" \
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString -o "$out/codec.js"
python3 - "$out" <<'PY'
import pathlib, sys
out = pathlib.Path(sys.argv[1])
src = pathlib.Path("viewer")
def text(path):
    t = path.read_text()
    if "</script" in t.lower():
        sys.exit(f"{path}: holds '</script', which would end the inlined script")
    return t
worker = "\n".join(text(p) for p in
                   [out / "codec.js", src / "codec_core.js", src / "worker.js"])
page = (src / "page.html").read_text()
for mark, value in [("/*STYLE*/", text(src / "page.css")), ("/*WORKER*/", worker),
                    ("/*PAGE*/", text(src / "page.js"))]:
    assert page.count(mark) == 1, mark
    page = page.replace(mark, value)
(out / "quarnel-viewer.html.tmp").write_text(page)
PY
mv "$page.tmp" "$page"
echo "$page"
