#!/bin/sh
# Writes a project of COUNT C sources in nested folders into FOLDER (made), named NAME.vlp:
# source i is d<i%5>/s<i%3>/f<i>.c; with SAME set, every source is called util.c instead, so
# that all compile to one assembly file.
# Usage: make_project.sh FOLDER NAME COUNT [SAME]
set -e
folder=$1 name=$2 count=$3 same=${4:-}
mkdir -p "$folder"
{
  printf '<Project name="%s">\n\t<Configuration>\n' "$name"
  printf '\t\t<Property name="configType" value="app"/>\n'
  printf '\t\t<Property name="deadCodeElim" value="false"/>\n'
  printf '\t\t<Property name="Wall" value="true"/>\n'
  printf '\t</Configuration>\n'
  printf '\t<Criteria>\n\t\t<Constant op="GT" name="ScreenSize/X,pixels" value="175" allowUndefined="false"/>\n\t</Criteria>\n'
  printf '\t<Folder name="src">\n'
  i=0
  while [ "$i" -lt "$count" ]; do
    dir="d$((i % 5))/s$((i % 3))"
    file="f$i.c"
    [ -n "$same" ] && dir="d$i" && file="util.c"
    mkdir -p "$folder/$dir"
    if [ "$i" -eq 0 ]; then
      printf 'int f0(void);\nint main(void)\n{\n    return f0();\n}\nint f0(void) { return 0; }\n' > "$folder/$dir/$file"
    else
      printf 'int f%d(int x);\nint f%d(int x) { return x * %d; }\n' "$i" "$i" "$i" > "$folder/$dir/$file"
    fi
    printf '\t\t<File path=".\\%s\\%s"/>\n' "$(echo "$dir" | tr / '\\')" "$file"
    i=$((i + 1))
  done
  printf '\t</Folder>\n</Project>\n'
} > "$folder/$name.vlp"
