import { useState } from 'react';
import { PageHeader } from '../../ui/PageHeader';
import { Tabs } from '../../ui/Tabs';
import { DirectoryImport } from './DirectoryImport';
import { PasteImport } from './PasteImport';

const tabs = [
  { id: 'directory', label: 'From a directory', view: DirectoryImport },
  { id: 'paste', label: 'Paste a zone', view: PasteImport },
] as const;

export function ImportPage() {
  const [current, setCurrent] = useState<(typeof tabs)[number]['id']>('directory');
  const View = tabs.find((tab) => tab.id === current)!.view;
  return (
    <section>
      <PageHeader
        title="Import"
        summary="Take over existing BIND zone files. Each file is checked by named-checkzone and stored exactly as it is."
      />
      <Tabs label="Import" idPrefix="import-tab" tabs={tabs} current={current} onSelect={(id) => setCurrent(id as typeof current)}>
        <View />
      </Tabs>
    </section>
  );
}
