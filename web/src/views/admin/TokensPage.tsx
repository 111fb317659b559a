import { PageHeader } from '../../ui/PageHeader';
import { TokensPanel } from './TokensPanel';

export function TokensPage() {
  return (
    <section>
      <PageHeader title="API tokens" summary="Tokens that let scripts and other machines use the API." />
      <TokensPanel />
    </section>
  );
}
