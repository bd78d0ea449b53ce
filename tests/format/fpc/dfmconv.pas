{ Converts a component stream between the text and the binary form with Free Pascal's own
  Classes unit, as an independent check of ours.
  usage: dfmconv tobin|totext IN OUT }
program dfmconv;
{$mode objfpc}{$H+}
uses Classes, SysUtils;
var
  Src, Dst: TFileStream;
begin
  if ParamCount <> 3 then Halt(2);
  Src := TFileStream.Create(ParamStr(2), fmOpenRead);
  Dst := TFileStream.Create(ParamStr(3), fmCreate);
  try
    try
      if ParamStr(1) = 'tobin' then ObjectTextToBinary(Src, Dst)
      else ObjectBinaryToText(Src, Dst);
    except
      on E: Exception do begin WriteLn(StdErr, E.Message); ExitCode := 1; end;
    end;
  finally
    Dst.Free;
    Src.Free;
  end;
end.
