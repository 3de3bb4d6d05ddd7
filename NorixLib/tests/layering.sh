#!/usr/bin/env bash
# Checks that NorixLib's dependencies point down the order of layers.txt.
#   layering.sh <NorixLib source folder> [<file listing the library's object files>]
# Sources: every file lies in a layer; every project include names a header of
# the file's own layer or of a lower one, by its full path; folders of one
# rank never include each other in a loop (a includes b and b includes a,
# directly or through other folders of that rank); headers of the
# operating system appear only in folders named platform/ (the C++ standard
# library, compiler headers and the dependencies listed below are not the
# operating system). Objects, when given: no function or datum defined in a
# higher layer is used by a lower one, except the failure raisers of
# common/Raise.cpp (see base/Raise.h) and the assertion report's reader of
# its parameter values, io/AssertParameterValues.cpp. Prints every violation; fails on any.
set -euo pipefail

root=${1:?usage: layering.sh <NorixLib folder> [<object list>]}
objects=${2:-}
cd "$root"

# Headers that are not the operating system's: compiler headers and the
# libraries the foundation library is built on, one pattern per dependency.
not_os='^([a-z0-9_]+intrin|cpuid|cxxabi)\.h$'
dependencies='^(zlib|zconf|bzlib|zip|zipconf|expat|expat_external|pcre2|ft2build|hb|hb-ft|png)\.h$|^(rapidxml|freetype|harfbuzz|mbedtls|openssl)/|^rapidxml'

declare -A rank
n=0
while read -r line; do
    [[ -z "$line" || "$line" == \#* ]] && continue
    n=$((n + 1))
    for folder in $line; do rank[$folder]=$n; done
done < layers.txt

failures=0
# The folder of a path, as dirname prints it, without a process per call.
folder_of() { if [[ "$1" == */* ]]; then REPLY=${1%/*}; else REPLY=.; fi; }
fail() { echo "layering: $*"; failures=$((failures + 1)); }

# Includes between two folders of one rank: "from>to" -> the first file:line.
declare -A sideways

while IFS= read -r file; do
    folder_of "$file"
    folder=$REPLY
    own=${rank[$folder]:-}
    if [[ -z "$own" ]]; then
        fail "$file: '$folder/' is not a layer of layers.txt"
        continue
    fi
    while IFS=: read -r number text; do
        if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            target=${BASH_REMATCH[1]}
            if [[ "$target" != NorixLib/* ]]; then
                fail "$file:$number: include \"$target\" by its path from the repository root (NorixLib/...)"
                continue
            fi
            folder_of "${target#NorixLib/}"
            target_folder=$REPLY
            target_rank=${rank[$target_folder]:-}
            if [[ "$target_folder" == tests || "$target_folder" == */tests ]]; then
                fail "$file:$number: the library includes a test header \"$target\""
            elif [[ -z "$target_rank" ]]; then
                fail "$file:$number: \"$target\" is in '$target_folder/', which is not a layer"
            elif ((target_rank > own)); then
                fail "$file:$number: '$folder/' includes \"$target\" of the higher layer '$target_folder/'"
            elif ((target_rank == own)) && [[ "$target_folder" != "$folder" ]]; then
                sideways["$folder>$target_folder"]=${sideways["$folder>$target_folder"]:-$file:$number}
            fi
        elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
            header=${BASH_REMATCH[1]}
            [[ "/$folder/" == */platform/* ]] && continue
            [[ "$header" != *.* && "$header" != */* ]] && continue # the C++ standard library
            [[ "$header" =~ $not_os || "$header" =~ $dependencies ]] && continue
            fail "$file:$number: system header <$header> outside a platform/ folder"
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find . \( -path ./tools -o -name tests \) -prune -o \( -name '*.h' -o -name '*.cpp' \) -print \
         | sed 's#^\./##' | sort)

# A sideways include is allowed one way only: a folder that reaches itself
# again through includes within its rank is a loop.
reaches() { # from, to, visited: is "to" reachable from "from" by sideways includes?
    local from=$1 to=$2 visited=$3 edge next
    for edge in "${!sideways[@]}"; do
        [[ "${edge%%>*}" == "$from" ]] || continue
        next=${edge#*>}
        [[ "$next" == "$to" ]] && return 0
        [[ " $visited " == *" $next "* ]] && continue
        reaches "$next" "$to" "$visited $next" && return 0
    done
    return 1
}
declare -A looped
for edge in "${!sideways[@]}"; do
    from=${edge%%>*} to=${edge#*>}
    if reaches "$to" "$from" "$to" && [[ -z "${looped[$to>$from]:-}" ]]; then
        looped[$edge]=1
        fail "'$from/' and '$to/' share a rank and include each other (${sideways[$edge]}; back through '$to/'${sideways[$to>$from]:+: ${sideways[$to>$from]}}); move what both need to a lower layer"
    fi
done

if [[ -n "$objects" ]]; then
    # Map each object to the rank of its source: .../NorixLib.dir/<folder>/<name>.cpp.o
    # (CMake may write the folder as ./<folder>).
    declare -A object_rank object_source
    object_files=()
    while IFS= read -r object; do
        [[ -z "$object" ]] && continue
        source=${object##*NorixLib.dir/}
        source=${source#./}
        source=${source%.o}
        object_source[$object]=$source
        folder_of "$source"
        object_rank[$object]=${rank[$REPLY]:-0}
        object_files+=("$object")
    done < "$objects"
    # One nm for all objects, each line led by its object's path
    # ("<object>:<address> <kind> <symbol>", the address blank when
    # undefined): nm takes long to start.
    symbols_of() { # --defined-only or --undefined-only
        ((${#object_files[@]} == 0)) || nm -A "$1" "${object_files[@]}"
    }
    # Strong global definitions: symbol -> defining source and its rank.
    declare -A defined_in defined_rank
    while read -r where kind symbol; do
        case $kind in T | D | B | R) ;; *) continue ;; esac
        object=${where%:*}
        defined_in[$symbol]=${object_source[$object]}
        defined_rank[$symbol]=${object_rank[$object]}
    done < <(symbols_of --defined-only)
    while read -r where kind symbol; do
        [[ "$kind" == U ]] || continue
        object=${where%:}
        upper=${defined_rank[$symbol]:-}
        [[ -z "$upper" ]] && continue
        ((upper > object_rank[$object])) || continue
        [[ "${defined_in[$symbol]}" == common/Raise.cpp ]] && continue
        [[ "${defined_in[$symbol]}" == io/AssertParameterValues.cpp ]] && continue
        fail "${object_source[$object]} uses $(echo "$symbol" | c++filt) of the higher layer file ${defined_in[$symbol]}"
    done < <(symbols_of --undefined-only)
fi

if ((failures > 0)); then
    echo "layering: $failures violation(s); layers.txt gives the order"
    exit 1
fi
echo "layering: all includes and calls point down the layers of layers.txt"
