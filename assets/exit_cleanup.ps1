# The exit clean-up: for $seconds after the launcher's window has closed, every
# $interval_ms it lists the RuneLite processes with $tasklist and ends with
# $taskkill the surplus clients of every account that has a sticky lock,
# keeping the locked one. The launcher sets the four values before this text.
# The columns are read by their English names or, under a translated header
# of the standard nine columns, by position; owners are grouped by the name
# after the domain, trimmed and lower-cased.
$ErrorActionPreference='SilentlyContinue'
$deadline=(Get-Date).AddSeconds($seconds)
$base=$env:APPDATA
if([string]::IsNullOrEmpty($base)){$base='.'}
$sticky=Join-Path (Join-Path $base 'ZorvLauncher') 'rl_sticky'
$names=@(0..63|ForEach-Object{'c'+$_})
while((Get-Date) -lt $deadline){
 try{
  $out=@(& $tasklist /v /fo csv /fi 'IMAGENAME eq RuneLite.exe')
  $rows=@($out|Where-Object{$_ -ne ''}|ConvertFrom-Csv -Header $names)
  if($rows.Count -ge 2){
   $head=@($rows[0].PSObject.Properties|Where-Object{$null -ne $_.Value}|ForEach-Object{([string]$_.Value).Trim().ToLowerInvariant()})
   $ii=[array]::IndexOf($head,'image name');$pi=[array]::IndexOf($head,'pid');$ui=[array]::IndexOf($head,'user name')
   if(($ii -lt 0 -or $pi -lt 0 -or $ui -lt 0) -and $head.Count -eq 9){$ii=0;$pi=1;$ui=6}
   if($ii -ge 0 -and $pi -ge 0 -and $ui -ge 0){
    $by=[ordered]@{}
    foreach($r in $rows[1..($rows.Count-1)]){
     try{
      $c=@($r.PSObject.Properties|ForEach-Object{[string]$_.Value})
      $img=$c[$ii].Trim().ToLowerInvariant()
      $t=$c[$pi].Trim();$p=0
      if($t -ne '' -and -not [int]::TryParse($t,[ref]$p)){continue}
      $u=$c[$ui].Trim().ToLowerInvariant();$k=$u.IndexOf([char]92)
      if($k -ge 0){$u=$u.Substring($k+1)}
      if($img -eq 'runelite.exe' -and $p -gt 0){if(-not $by.Contains($u)){$by[$u]=@()};$by[$u]+=$p}
     }catch{}
    }
    foreach($u in @($by.Keys)){
     $ids=@($by[$u])
     if($ids.Count -lt 2){continue}
     if($u -eq '' -or $u -eq '.' -or $u -eq '..' -or $u -match '[\\/:\x00-\x1f\x7f]'){continue}
     $f=Join-Path $sticky ($u+'.json')
     if(-not (Test-Path -LiteralPath $f -PathType Leaf)){continue}
     $keep=0
     try{$keep=[long](Get-Content -LiteralPath $f -Raw -Encoding UTF8|ConvertFrom-Json).pid}catch{$keep=0}
     if($ids -notcontains $keep){$keep=($ids|Measure-Object -Maximum).Maximum}
     foreach($id in $ids){if($id -ne $keep){& $taskkill /PID $id /F|Out-Null}}
    }
   }
  }
 }catch{}
 Start-Sleep -Milliseconds $interval_ms
}
