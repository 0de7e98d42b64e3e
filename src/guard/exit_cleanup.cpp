#include "guard/exit_cleanup.h"

#include "core/ps_command.h"
#include "core/system_tools.h"
#include "platform/win_paths.h"

namespace zorv {

// Each poll lists only the RuneLite processes (the verbose listing of a whole
// machine every few hundred milliseconds costs real CPU), reads the columns
// by their English names or, under a translated header of the standard nine
// columns, by position, groups the rows by owner exactly as norm_user does,
// and keeps per owner with a lock file the locked id when it is one of the
// owner's, else the highest.
std::string exit_cleanup_script(int seconds, int interval_ms) {
    return exit_cleanup_script_in(windows_folder(), seconds, interval_ms);
}

std::string exit_cleanup_script_in(const std::string& windows, int seconds, int interval_ms) {
    const std::string tasklist = ps_literal(system_tool_path_in(windows, "tasklist.exe"));
    const std::string taskkill = ps_literal(system_tool_path_in(windows, "taskkill.exe"));
    std::string s;
    s += "$ErrorActionPreference='SilentlyContinue'\n";
    s += "$deadline=(Get-Date).AddSeconds(" + std::to_string(seconds) + ")\n";
    s += "$base=$env:APPDATA\n";
    s += "if([string]::IsNullOrEmpty($base)){$base='.'}\n";
    s += "$sticky=Join-Path (Join-Path $base 'ZorvLauncher') 'rl_sticky'\n";
    s += "$names=@(0..63|ForEach-Object{'c'+$_})\n";
    s += "while((Get-Date) -lt $deadline){\n";
    s += " try{\n";
    s += "  $out=@(& " + tasklist + " /v /fo csv /fi 'IMAGENAME eq RuneLite.exe')\n";
    s += "  $rows=@($out|Where-Object{$_ -ne ''}|ConvertFrom-Csv -Header $names)\n";
    s += "  if($rows.Count -ge 2){\n";
    s += "   $head=@($rows[0].PSObject.Properties|Where-Object{$null -ne $_.Value}|"
         "ForEach-Object{([string]$_.Value).Trim().ToLowerInvariant()})\n";
    s += "   $ii=[array]::IndexOf($head,'image name');$pi=[array]::IndexOf($head,'pid');"
         "$ui=[array]::IndexOf($head,'user name')\n";
    s += "   if(($ii -lt 0 -or $pi -lt 0 -or $ui -lt 0) -and $head.Count -eq 9){$ii=0;$pi=1;$ui=6}\n";
    s += "   if($ii -ge 0 -and $pi -ge 0 -and $ui -ge 0){\n";
    s += "    $by=[ordered]@{}\n";
    s += "    foreach($r in $rows[1..($rows.Count-1)]){\n";
    s += "     try{\n";
    s += "      $c=@($r.PSObject.Properties|ForEach-Object{[string]$_.Value})\n";
    s += "      $img=$c[$ii].Trim().ToLowerInvariant()\n";
    s += "      $t=$c[$pi].Trim();$p=0\n";
    s += "      if($t -ne '' -and -not [int]::TryParse($t,[ref]$p)){continue}\n";
    s += "      $u=$c[$ui].Trim().ToLowerInvariant();$k=$u.IndexOf([char]92)\n";
    s += "      if($k -ge 0){$u=$u.Substring($k+1)}\n";
    s += "      if($img -eq 'runelite.exe' -and $p -gt 0){if(-not $by.Contains($u)){$by[$u]=@()};$by[$u]+=$p}\n";
    s += "     }catch{}\n";
    s += "    }\n";
    s += "    foreach($u in @($by.Keys)){\n";
    s += "     $ids=@($by[$u])\n";
    s += "     if($ids.Count -lt 2){continue}\n";
    s += "     if($u -eq '' -or $u -eq '.' -or $u -eq '..' -or $u -match '[\\\\/:\\x00-\\x1f\\x7f]'){continue}\n";
    s += "     $f=Join-Path $sticky ($u+'.json')\n";
    s += "     if(-not (Test-Path -LiteralPath $f -PathType Leaf)){continue}\n";
    s += "     $keep=0\n";
    s += "     try{$keep=[long](Get-Content -LiteralPath $f -Raw -Encoding UTF8|ConvertFrom-Json).pid}catch{$keep=0}\n";
    s += "     if($ids -notcontains $keep){$keep=($ids|Measure-Object -Maximum).Maximum}\n";
    s += "     foreach($id in $ids){if($id -ne $keep){& " + taskkill + " /PID $id /F|Out-Null}}\n";
    s += "    }\n";
    s += "   }\n";
    s += "  }\n";
    s += " }catch{}\n";
    s += " Start-Sleep -Milliseconds " + std::to_string(interval_ms) + "\n";
    s += "}\n";
    return s;
}

// The UTF-8 prologue switches the hidden console to UTF-8, so tasklist's
// owner names reach the script whole.
Command exit_cleanup_command(int seconds, int interval_ms) {
    Command c = ps_hidden_command(ps_utf8_output_prologue() + exit_cleanup_script(seconds, interval_ms));
    c.capture = false;
    return c;
}

bool spawn_detached_cleanup(CommandRunner& runner, int seconds, int interval_ms) {
    try {
        return runner.start_detached(exit_cleanup_command(seconds, interval_ms));
    } catch (...) {
        return false;
    }
}

}  // namespace zorv
